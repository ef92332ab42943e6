// One JSON object on one line, for the log and the event stream: keys in the order given,
// strings escaped (control characters as \uXXXX, bytes that are not UTF-8 as U+FFFD).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class JsonLine {
  public:
    JsonLine& Str(const char* key, const std::string& value);
    JsonLine& Num(const char* key, uint64_t value);
    JsonLine& Int(const char* key, int64_t value);
    // Seconds and the like, with three decimals.
    JsonLine& Fixed3(const char* key, double value);
    JsonLine& Bool(const char* key, bool value);
    JsonLine& Null(const char* key);
    JsonLine& Strings(const char* key, const std::vector<std::string>& values);
    // The object and a line feed.
    std::string Text() const { return "{" + body_ + "}\n"; }

    static std::string Quote(const std::string& text);

  private:
    JsonLine& Raw(const char* key, const std::string& json);
    std::string body_;
};
