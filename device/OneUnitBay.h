// The bench through a transport that reaches one unit only (Dorlink, the 32-bit transport: its
// open always gives the first unit of the driver, held or not). The bay lists that unit, named
// by the id it is given, while an open of it succeeds and it answers the check, and lends one
// port at a time; each operation on the port opens and closes its link as usual. While the port
// is out the unit is listed without being opened; the next look after it comes back decides.
#pragma once
#include <mutex>
#include <string>

#include "device/UnitBay.h"

class OneUnitBay final : public UnitBay {
  public:

    // The port must outlive the bay and every port it lends.
    OneUnitBay(UnitPort& port, std::string id) : port_(port), id_(std::move(id)) {}

    int List(std::vector<AttachedUnit>& units) override;
    void WaitForChange(uint32_t timeoutMs) override;
    int Open(const std::string& id, std::unique_ptr<UnitPort>& port) override;

  private:
    class LentPort;
    // Whether the unit is there: lent, or opened, checked and closed now.
    bool Present();
    void GiveBack();

    UnitPort& port_;
    std::string id_;
    std::mutex mutex_;
    bool lent_ = false;
    bool present_ = false;  // what the last List said
    uint16_t productId_ = 0;
};
