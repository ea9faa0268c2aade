// The pictures and pages the program opens by name: present, readable in the
// format it opens them with, and of the size its windows are laid out for.
#include <gtest/gtest.h>

#include <wx/image.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "misc/Resources.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"

namespace
{
class AssetsTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
            wxImage::AddHandler(new wxPNGHandler);
        if (!wxImage::FindHandler(wxBITMAP_TYPE_BMP))
            wxImage::AddHandler(new wxBMPHandler);
    }
};

struct DataPicture
{
    const char* path;  // relative to the data folder
    wxBitmapType type;
    int width, height;
};

// Ten tool icons, the splash, the three banners and the dialogs' pictures.
const DataPicture kDataPictures[] = {
    {"Images/icons/open.png", wxBITMAP_TYPE_PNG, 48, 48},
    {"Images/icons/save.png", wxBITMAP_TYPE_PNG, 48, 48},
    {"Images/icons/reload.png", wxBITMAP_TYPE_PNG, 48, 48},
    {"Images/icons/Read.png", wxBITMAP_TYPE_PNG, 48, 48},
    {"Images/icons/Write.png", wxBITMAP_TYPE_PNG, 48, 48},
    {"Images/icons/erase.png", wxBITMAP_TYPE_PNG, 48, 48},
    {"Images/icons/info.png", wxBITMAP_TYPE_PNG, 48, 48},
    {"Images/icons/Help-and-support-icon.png", wxBITMAP_TYPE_PNG, 48, 48},
    {"Images/icons/facebook.png", wxBITMAP_TYPE_PNG, 48, 48},
    {"Images/icons/Dollar-icon.png", wxBITMAP_TYPE_PNG, 48, 48},
    {"Images/icons/draw-wave-icon.png", wxBITMAP_TYPE_PNG, 72, 72},
    {"Images/icons/error24.png", wxBITMAP_TYPE_PNG, 24, 24},
    {"Images/icons/Ok-icon.png", wxBITMAP_TYPE_PNG, 48, 48},
    {"Images/icons/Close-2-icon.png", wxBITMAP_TYPE_PNG, 48, 48},
    {"Images/icons/notify.png", wxBITMAP_TYPE_PNG, 48, 48},
    {"Data/emulator.dll", wxBITMAP_TYPE_PNG, 500, 300},
    {"Data/usbiocustom.dll", wxBITMAP_TYPE_BMP, 620, 48},
    {"Data/commctrl.dll", wxBITMAP_TYPE_BMP, 400, 64},
    {"Data/pcusart.dll", wxBITMAP_TYPE_BMP, 640, 64},
};

TEST_F(AssetsTest, DataPicturesOpenInTheirFormatAtTheirSize)
{
    for (const DataPicture& p : kDataPictures)
    {
        SCOPED_TRACE(p.path);
        const wxImage image(wxString(testenv::DataDir() + "/" + p.path), p.type);
        ASSERT_TRUE(image.IsOk());
        EXPECT_EQ(image.GetWidth(), p.width);
        EXPECT_EQ(image.GetHeight(), p.height);
        if (p.type == wxBITMAP_TYPE_PNG && p.width <= 72)
        {
            EXPECT_TRUE(image.HasAlpha()) << "icons are drawn on a transparent background";
        }
    }
}

// Counts the visible pixels of exactly one colour.
int VisiblePixelsOf(const wxImage& image, unsigned char r, unsigned char g, unsigned char b)
{
    int count = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if ((!image.HasAlpha() || image.GetAlpha(x, y) > 0) && image.GetRed(x, y) == r &&
                image.GetGreen(x, y) == g && image.GetBlue(x, y) == b)
                ++count;
    return count;
}

TEST_F(AssetsTest, LogIconsKeepClearOfTheirMaskColour)
{
    // The progress log masks magenta out of three of them and black out of
    // the warning sign: such a pixel inside a shape would become a hole.
    const struct
    {
        const char* name;
        unsigned char r, g, b;
    } icons[] = {{"IDB_ERROR", 255, 0, 255},
                 {"IDB_SUCCESS", 255, 0, 255},
                 {"IDB_WARNING", 0, 0, 0},
                 {"IDB_MESSAGE", 255, 0, 255}};
    for (const auto& icon : icons)
    {
        SCOPED_TRACE(icon.name);
        const wxImage image = LoadResourceImage(icon.name);
        ASSERT_TRUE(image.IsOk());
        EXPECT_EQ(image.GetSize(), wxSize(16, 16));
        EXPECT_EQ(VisiblePixelsOf(image, icon.r, icon.g, icon.b), 0);
    }
}

TEST_F(AssetsTest, EveryMenuItemHasItsOwnPicture)
{
    const char* const names[] = {
        "menu_open_flash",  "menu_reload",       "menu_save",          "menu_exit",
        "menu_read_flash",  "menu_read_eeprom",  "menu_read_fuses",    "menu_read_all",
        "menu_write_flash", "menu_write_eeprom", "menu_write_fuses",   "menu_write_all",
        "menu_erase",       "menu_help_index",   "menu_help_installing", "menu_usbasp_web",
        "menu_home_page",   "menu_about"};
    std::map<std::string, std::string> seen;  // pixels -> name
    for (const char* name : names)
    {
        SCOPED_TRACE(name);
        const wxImage image = LoadResourceImage(name);
        ASSERT_TRUE(image.IsOk());
        ASSERT_EQ(image.GetSize(), wxSize(16, 16));
        ASSERT_TRUE(image.HasAlpha());
        const std::string pixels(reinterpret_cast<const char*>(image.GetData()), 16 * 16 * 3);
        const auto [it, fresh] = seen.emplace(pixels, name);
        EXPECT_TRUE(fresh) << "same picture as " << it->second;
    }
}

TEST_F(AssetsTest, CursorAndProgramIconAreBuiltIn)
{
    const wxImage hand = LoadResourceImage("IDB_HAND");
    ASSERT_TRUE(hand.IsOk());
    EXPECT_EQ(hand.GetSize(), wxSize(32, 32));
    // The hot spot (9, 0) must sit on the fingertip.
    EXPECT_GT(hand.GetAlpha(9, 0), 128);
    EXPECT_EQ(hand.GetAlpha(31, 0), 0);

    const wxImage icon = LoadResourceImage("APP_ICON");
    ASSERT_TRUE(icon.IsOk());
    EXPECT_EQ(icon.GetSize(), wxSize(64, 64));
}

using testenv::ReadFile;

TEST_F(AssetsTest, PagesAreSelfContainedAndTheirLinksResolve)
{
    const std::string data = testenv::DataDir();
    const char* const pages[] = {"Help/Help.htm",     "Help/Installing.htm",
                                 "Help/Fuses.htm",    "Help/Terminal.htm",
                                 "Help/VirtualUSBasp.htm", "donate.htm"};
    const std::regex reference(R"re((href|src)="([^"]*)")re");
    const std::regex anchor(R"re(id="([^"]*)")re");
    const std::regex outside(R"re(<(link|script|img|iframe|object|embed)[^>]*(href|src)="[a-z]+:)re");
    for (const char* page : pages)
    {
        SCOPED_TRACE(page);
        const std::string text = ReadFile(data + "/" + page);
        ASSERT_FALSE(text.empty());
        EXPECT_NE(text.find("<meta charset=\"utf-8\">"), std::string::npos);
        EXPECT_TRUE(wxString::FromUTF8(text.data(), text.size()).length() > 0) << "not UTF-8";
        EXPECT_FALSE(std::regex_search(text, outside)) << "loads something from outside";

        const std::string folder = data + "/" + std::string(page).substr(0, std::string(page).rfind('/') + 1);
        for (std::sregex_iterator m(text.begin(), text.end(), reference), end; m != end; ++m)
        {
            const std::string target = (*m)[2];
            if (target.find(':') != std::string::npos)
                continue;  // a web address, opened by the browser
            const std::string file = target.substr(0, target.find('#'));
            const std::string fragment =
                target.find('#') == std::string::npos ? "" : target.substr(target.find('#') + 1);
            const std::string linked =
                file.empty() ? text : ReadFile((file.find('/') == 0 ? "" : folder) + file);
            EXPECT_FALSE(linked.empty()) << "broken link " << target;
            if (!fragment.empty())
            {
                std::set<std::string> ids;
                for (std::sregex_iterator a(linked.begin(), linked.end(), anchor); a != end; ++a)
                    ids.insert((*a)[1]);
                EXPECT_TRUE(ids.count(fragment)) << "no anchor for " << target;
            }
        }
    }
}
}
