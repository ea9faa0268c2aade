#pragma once

#include <string>
#include <vector>

#include <wx/string.h>

#include "programmer/ProgrammerPorts.h"

// The entries of the programmer choice in the Hardware settings: "First
// found", then every USBasp attached, then the stored choice when it is not
// attached now, so that confirming the dialog does not drop it.
class ProgrammerChoice
{
public:
    ProgrammerChoice(const std::vector<ProgrammerPort>& attached, const std::string& stored);

    const std::vector<wxString>& Labels() const { return m_labels; }
    // The entry of the stored choice.
    int Selection() const { return m_selection; }
    // What the settings keep for an entry: "" for the first found, else the
    // serial number where the programmer has one, else its port.
    std::string SettingOf(int entry) const;

private:
    std::vector<wxString> m_labels;
    std::vector<std::string> m_settings;
    int m_selection = 0;
};
