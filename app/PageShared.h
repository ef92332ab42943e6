// What the page handlers of MainDialog share: the message box captions and the page layout.
// The pages hold the type, domain and checksum kind as their stored bytes (image/ImageType.h
// says what each means), so a value from the settings file that names none is kept as it is.
#pragma once
#include <cstddef>
#include <cstdint>

namespace pages {
inline constexpr const char* kErrorCaption = "Error";
inline constexpr const char* kWindowCaption = "Tessmark";

// Where a page's controls go when it is shown.
struct Placement {
    int id;
    int x, y, width, height;
};

// A page's controls in the order they are shown and moved, and the group box that holds them in
// the template (never shown).
struct Page {
    int groupBox;
    const Placement* begin;
    const Placement* end;
};

inline constexpr int kPageCount = 5;
// The page of a tab index (0..kPageCount-1).
const Page& PageLayout(int page);
// The tab texts, in page order.
const char* TabText(int page);
}  // namespace pages
