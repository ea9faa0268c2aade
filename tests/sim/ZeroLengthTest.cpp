// Transfers without data, run against the virtual USBasp built with the
// undefined-behaviour checker: a copy from or to a null pointer stops the
// test program.
#include "RawUsbasp.h"

TEST_F(SimTest, ZeroLengthTransfersCopyNothing)
{
    usb_init();
    usb_find_busses();
    usb_find_devices();
    usb_dev_handle* handle = nullptr;
    for (usb_bus* bus = usb_get_busses(); bus && !handle; bus = bus->next)
        for (struct usb_device* dev = bus->devices; dev && !handle; dev = dev->next)
            handle = usb_open(dev);
    ASSERT_NE(handle, nullptr);

    // CONNECT and DISCONNECT answer nothing: with and without a buffer.
    char byte = 0x5A;
    EXPECT_EQ(usb_control_msg(handle, 0xC0, 1, 0, 0, &byte, 0, 1000), 0);
    EXPECT_EQ(byte, 0x5A);
    EXPECT_EQ(usb_control_msg(handle, 0xC0, 1, 0, 0, nullptr, 0, 1000), 0);
    EXPECT_EQ(usb_control_msg(handle, 0x40, 2, 0, 0, nullptr, 0, 1000), 0);
    // A request that has data to give, asked for none.
    EXPECT_EQ(usb_control_msg(handle, 0xC0, 3, 0x30, 0, nullptr, 0, 1000), 0);
    // Descriptors asked for with no room.
    EXPECT_EQ(usb_control_msg(handle, 0x80, USB_REQ_GET_DESCRIPTOR, USB_DT_DEVICE << 8, 0, nullptr, 0, 1000), 0);
    EXPECT_EQ(usb_get_string(handle, 2, 0x0409, nullptr, 0), 0);
    usb_close(handle);
}
