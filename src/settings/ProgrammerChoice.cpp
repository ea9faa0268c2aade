#include "settings/ProgrammerChoice.h"

#include <wx/intl.h>

ProgrammerChoice::ProgrammerChoice(const std::vector<ProgrammerPort>& attached, const std::string& stored)
{
    m_labels.push_back(_("First found"));
    m_settings.push_back("");
    PortChoice choice;
    const bool valid = ParsePort(stored, choice);
    bool found = valid && choice.kind == PortChoice::First;
    for (const ProgrammerPort& programmer : attached)
    {
        const std::string label = programmer.port + (programmer.serial.empty() ? "" : " " + programmer.serial);
        if (!found && valid && PortMatches(choice, programmer))
        {
            found = true;
            m_selection = static_cast<int>(m_labels.size());
        }
        m_labels.push_back(wxString::FromUTF8(label));
        m_settings.push_back(PortToRemember(programmer));
    }
    if (!found)
    {
        m_selection = static_cast<int>(m_labels.size());
        m_labels.push_back(wxString::Format(_("%s (not attached)"), wxString::FromUTF8(stored)));
        m_settings.push_back(stored);
    }
}

std::string ProgrammerChoice::SettingOf(int entry) const
{
    return entry > 0 && entry < static_cast<int>(m_settings.size()) ? m_settings[entry] : "";
}
