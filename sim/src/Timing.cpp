#include "Timing.h"

#include <cstddef>

namespace usbasp_sim
{

double TransferUs(const std::vector<double>& packetWork, int dataBytes)
{
    const int packets = dataBytes > 0 ? (dataBytes + 7) / 8 : 1;
    double us = kTransferUs;
    for (int i = 0; i < packets; ++i)
    {
        const double work = i < static_cast<int>(packetWork.size()) ? packetWork[i] : 0.0;
        us += work > kPacketUs ? work + kReturnUs : kPacketUs;
    }
    // Work left for packets that never came (a short answer) still happened.
    for (std::size_t i = packets; i < packetWork.size(); ++i)
        us += packetWork[i];
    return us;
}

double IspClockHz(int option)
{
    static const double kClocks[] = {500, 1000, 2000, 4000, 8000, 16000, 32000,
                                     93750, 187500, 375000, 750000, 1500000};
    if (option >= 1 && option <= 12)
        return kClocks[option - 1];
    return 375000;
}

}
