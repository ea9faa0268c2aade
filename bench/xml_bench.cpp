// Loading times of XML data files made to be slow: through the program's
// loader (limits first) and straight through the XML document class, side
// by side. The files are written to a temporary folder and removed.
//
//   xml_bench [--no-raw]   --no-raw skips the document class alone (minutes)
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <wx/init.h>
#include <wx/log.h>
#include <wx/xml/xml.h>

#include "misc/XmlDataFile.h"

namespace
{
std::string Repeat(const std::string& text, size_t count)
{
    std::string out;
    out.reserve(text.size() * count);
    for (size_t i = 0; i < count; ++i)
        out += text;
    return out;
}

double Milliseconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}
}

int main(int argc, char** argv)
{
    wxInitializer init;
    const bool raw = !(argc > 1 && std::string(argv[1]) == "--no-raw");
    const std::string head = "<?xml version=\"1.0\"?>\n<F>";
    const std::string text63 = "<N>x" + Repeat("\ny", 31) + "</N>";
    const struct
    {
        const char* name;
        std::string xml;
    } files[] = {
        {"shipped-size file, 100 chips", head + Repeat("<CHIP><NAME>ATmega328P</NAME></CHIP>\n", 100) + "</F>"},
        {"400,000-character non-ASCII attribute", head + "<B d=\"" + Repeat("\xC3\xA9", 400000) + "\"/></F>"},
        {"100,000 levels", head + Repeat("<a>", 100000) + Repeat("</a>", 100000) + "</F>"},
        {"text of 100,000 lines", head + "<N>x" + Repeat("\n", 100000) + "</N></F>"},
        {"1 MiB within limits: texts of 63 parts",
         head + Repeat(text63, (kMaxXmlFileBytes - 100) / text63.size()) + "</F>"},
        {"1 MiB within limits: 262,000 empty elements", head + Repeat("<a/>", 262000) + "</F>"},
    };
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vornix-xml-bench";
    std::filesystem::create_directories(dir);
    std::printf("%-44s %9s %12s %12s\n", "file", "bytes", "loader ms", "class ms");
    for (const auto& f : files)
    {
        const std::string path = (dir / "data.xml").string();
        std::ofstream(path, std::ios::binary) << f.xml;
        wxXmlDocument doc;
        XmlDataResult result;
        const double loader = Milliseconds([&] { result = LoadXmlDataFile(path, doc); });
        double alone = -1;
        if (raw)
        {
            wxLogNull quiet;
            alone = Milliseconds([&] {
                wxXmlDocument plain;
                plain.Load(path, "UTF-8", 0);
            });
        }
        std::printf("%-44s %9zu %12.1f %12.1f  %s\n", f.name, f.xml.size(), loader, alone,
                    result.status == XmlDataStatus::Loaded ? "loaded" : "refused");
        std::fflush(stdout);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
