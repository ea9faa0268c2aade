// The state file that keeps the chip between processes.
#include <sys/stat.h>

#include "RawUsbasp.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"

using usbasp_sim::FuseByte;

namespace
{
std::string StatePath()
{
    return testenv::MakeTempDir("simstate") + "/sub/dir/usbasp-sim.state";
}

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}
}

TEST_F(SimTest, StateFileKeepsMemoriesFusesAndLock)
{
    const std::string path = StatePath();
    usbasp_sim::SetStateFile(path);
    EXPECT_FALSE(Exists(path)) << "nothing changed yet";
    {
        RawUsbasp usb;
        ASSERT_TRUE(usb.Enter());
        usb.In(9, 0x100, 0);
        usb.Out(6, Bytes(128, 1), 0, 0x0180);
        usb.In(9, 0x10, 0);
        usb.Out(8, {7, 8, 9});
        usb.Transmit(0xAC, 0xA8, 0x00, 0xD1);
        usb.Transmit(0xAC, 0xE0, 0x00, 0xFC);
    } // usb_close saves
    ASSERT_TRUE(Exists(path));
    EXPECT_FALSE(Exists(path + ".tmp." + std::to_string(getpid())));

    usbasp_sim::Reset();
    EXPECT_EQ(usbasp_sim::Flash()[0x100], 0xFF);
    usbasp_sim::SetStateFile(path);
    const auto flash = usbasp_sim::Flash();
    EXPECT_EQ(std::vector<uint8_t>(flash.begin() + 0x100, flash.begin() + 0x180), Bytes(128, 1));
    EXPECT_EQ(usbasp_sim::Eeprom()[0x12], 9);
    EXPECT_EQ(usbasp_sim::Fuse(FuseByte::High), 0xD1);
    EXPECT_EQ(usbasp_sim::Fuse(FuseByte::Lock), 0xFC);
}

TEST_F(SimTest, StateOfAnotherChipGivesAnErasedChip)
{
    const std::string path = StatePath();
    usbasp_sim::SetStateFile(path);
    usbasp_sim::SetFlash(0, {0x00});
    usbasp_sim::FlushState();
    usbasp_sim::Reset();
    usbasp_sim::SetChip("ATmega168");
    usbasp_sim::SetStateFile(path);
    EXPECT_EQ(usbasp_sim::Flash()[0], 0xFF);
    EXPECT_EQ(usbasp_sim::ChipName(), "ATmega168");
}

TEST_F(SimTest, DamagedStateFileGivesAFreshChipAndAWarning)
{
    const std::string path = StatePath();
    usbasp_sim::SetStateFile(path);
    usbasp_sim::SetFlash(0, Bytes(64, 0));
    usbasp_sim::FlushState();
    const std::string good = testenv::ReadFile(path);
    const std::vector<std::string> damaged = {"", "garbage", good.substr(0, good.size() / 2),
                                              good.substr(0, 200) + "X" + good.substr(201)};
    for (const std::string& content : damaged)
    {
        testenv::WriteFile(path, content);
        usbasp_sim::Reset();
        usbasp_sim::SetFlash(0, {0x42});
        testing::internal::CaptureStderr();
        usbasp_sim::SetStateFile(path);
        const std::string warning = testing::internal::GetCapturedStderr();
        EXPECT_NE(warning.find("damaged"), std::string::npos) << content.size();
        EXPECT_EQ(usbasp_sim::Flash()[0], 0xFF) << content.size();
    }
}

TEST_F(SimTest, ChangesByAnotherProcessAreSeenAtTheNextOpen)
{
    const std::string path = StatePath();
    usbasp_sim::SetStateFile(path);
    usbasp_sim::SetEeprom(0, {0x01});
    usbasp_sim::FlushState();
    {
        // What another process would leave behind.
        usbasp_sim::Reset();
        usbasp_sim::SetStateFile(path);
        usbasp_sim::SetEeprom(0, {0x02});
        usbasp_sim::FlushState();
    }
    usbasp_sim::Reset();
    usbasp_sim::SetStateFile(path);
    RawUsbasp usb;
    ASSERT_TRUE(usb.Enter());
    EXPECT_EQ(usb.In(7, 0, 0, 1), std::vector<uint8_t>{0x02});
}

// A folder cannot hold the chip: the warning the README promises, and the
// default file instead.
TEST_F(SimTest, StateVariableNamingAFolderFallsBackToTheDefault)
{
    const std::string dir = testenv::MakeTempDir("statefolder");
    const char* oldXdg = getenv("XDG_STATE_HOME");
    const std::string savedXdg = oldXdg ? oldXdg : "";
    setenv("XDG_STATE_HOME", (dir + "/xdg").c_str(), 1);
    setenv("USBASP_SIM_STATE", dir.c_str(), 1);
    testing::internal::CaptureStderr();
    usbasp_sim::ConfigureFromEnvironment();
    const std::string warning = testing::internal::GetCapturedStderr();
    usbasp_sim::SetFlash(0, {0x12});
    usbasp_sim::FlushState();
    unsetenv("USBASP_SIM_STATE");
    if (oldXdg)
        setenv("XDG_STATE_HOME", savedXdg.c_str(), 1);
    else
        unsetenv("XDG_STATE_HOME");
    usbasp_sim::Reset();

    EXPECT_NE(warning.find("usbasp-sim: USBASP_SIM_STATE"), std::string::npos) << warning;
    EXPECT_TRUE(Exists(dir + "/xdg/vornix-avr/usbasp-sim.state"));
}
