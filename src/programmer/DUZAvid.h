#pragma once

#include <cstdint>

struct usb_dev_handle;

// Driver of the USBasp programmer: finds it on the USB bus and turns every
// programming action into vendor control requests (libusb 0.1 API). Knows
// nothing of chips, files or windows. Every operation returns success.
class DUZAvid
{
public:
    DUZAvid();
    ~DUZAvid();
    DUZAvid(const DUZAvid&) = delete;
    DUZAvid& operator=(const DUZAvid&) = delete;

    bool Open();
    void Close();
    bool IsOpen() const { return m_bOpen; }

    bool PowerOn();
    bool PowerOff();
    bool Transmit(uint8_t c0, uint8_t c1, uint8_t c2, uint8_t c3, uint8_t answer[4]);
    uint32_t ReadSignature();
    // The same read, telling a failed transfer apart from a chip that
    // answers 00 00 00.
    bool ReadSignature(uint32_t* signature);
    bool ChipErase();

    bool SetLongAddress(uint32_t address);
    bool WriteFlash(uint32_t address, const uint8_t* data, int length, int pageSize, int blockFlags);
    bool ReadFlash(uint32_t address, uint8_t* buffer, int length);
    bool WriteEEPROM(uint32_t address, const uint8_t* data, int length);
    bool ReadEEPROM(uint32_t address, uint8_t* buffer, int length);

    bool ReadLowFuse(uint8_t* value);
    bool ReadHighFuse(uint8_t* value);
    bool ReadExtendedFuse(uint8_t* value);
    bool ReadLockByte(uint8_t* value);
    bool ReadCalibrationBytes(uint32_t* value);
    bool WriteLowFuse(uint8_t value);
    bool WriteHighFuse(uint8_t value);
    bool WriteExtendedFuse(uint8_t value);
    bool WriteLockByte(uint8_t value);

    bool UARTStart();
    void UARTStop();
    bool UARTSend(const char* text);
    int UARTGetWaiting();
    bool UARTReadData(uint8_t* buffer, int count);

    bool MPU6050Start();
    bool MPU6050TakeReadings();
    int GetAccelX() const { return m_nAccelX; }
    int GetAccelY() const { return m_nAccelY; }
    int GetAccelZ() const { return m_nAccelZ; }

private:
    // Every request to the device passes through here (and is traced when
    // VORNIX_USB_TRACE=1). Returns what usb_control_msg returned.
    int ControlRequest(int requestType, int request, int value, int index, uint8_t* data, int length,
                       int timeout);
    // A request whose failure is logged as failure, tagged with the operation.
    bool LoggedRequest(const char* operation, const char* failure, int requestType, int request, int value,
                       int index, uint8_t* data, int length, int timeout);
    bool MemoryBlock(const char* operation, const char* failure, int request, uint32_t address, uint8_t* data,
                     int length);
    bool ReadByteInstruction(uint8_t c0, uint8_t c1, uint8_t c2, uint8_t* value);

    usb_dev_handle* m_pHandle;
    char m_strProduct[256];
    int m_nAccelX;
    int m_nAccelY;
    int m_nAccelZ;
    bool m_bOpen;
};
