// The platform's transport in 64-bit Windows programs: the link's port over Fenlink.dll, whose
// eight exports they import by name.
#include "device/FenlinkBay.h"
#include "device/FenlinkPort.h"
#include "device/win32/SystemPort.h"
#include "transport/common/RavioFenlink.h"

namespace {
const FenlinkCalls kCalls{Ravio_Open,        Ravio_Close,           Ravio_Check,     Ravio_SendData,
                          Ravio_ReceiveData, Ravio_GetPipeEndpoint, Ravio_BulkWrite, Ravio_BulkRead};
}  // namespace

UnitPort& SystemUnitPort() {
    static FenlinkPort port(kCalls);
    return port;
}

std::unique_ptr<UnitBay> MakeSystemUnitBay() { return std::make_unique<FenlinkBay>(kCalls); }
