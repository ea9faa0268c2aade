#pragma once

#include <wx/string.h>

class wxXmlDocument;

// Room of a clock system: at most this many types, and this many entries in
// each list of a type.
constexpr int kClockSlots = 10;

// One choice of a type's option list: the text shown and the CKSEL3..CKSEL0
// pattern it selects ('1', '0', anything else leaves the bit alone).
struct CClockOption
{
    wxString m_strDetails;
    wxString m_strCksel;
};

// One start-up time: the text shown, the SUT1 SUT0 pattern and the CKSEL0
// text ("0", "1", anything else leaves CKSEL0 alone).
struct CClockStartupTime
{
    wxString m_strDetails;
    wxString m_strSut;
    wxString m_strCksel0;
};

// One oscillator option: the text shown and the CKOPT value ("1" or not).
struct CClockCkopt
{
    wxString m_strDetails;
    wxString m_strValue;
};

// One clock source of a clock system with the choices that go with it.
class CClockType
{
public:
    wxString GetName() const { return m_strName; }
    wxString GetImage() const { return m_strImage; }
    wxString GetCksel() const { return m_strCksel; }
    wxString GetOption() const { return m_strOption; }
    // The PLLCK value the source needs ("0", "1"), "-" where the chip has none.
    wxString GetPllck() const { return m_strPllck; }

    int GetOptionCount() const { return m_nOptions; }
    const CClockOption& GetOptionEntry(int i) const { return m_Options[i]; }
    int GetStartupTimeCount() const { return m_nStartupTimes; }
    const CClockStartupTime& GetStartupTime(int i) const { return m_StartupTimes[i]; }
    int GetCkoptCount() const { return m_nCkoptSettings; }
    const CClockCkopt& GetCkoptSetting(int i) const { return m_CkoptSettings[i]; }

    // True when the source has an option list (its label is not "-").
    bool HasOptionList() const { return m_strOption != "-"; }

private:
    friend class CClockSystem;

    wxString m_strName;
    wxString m_strImage;
    wxString m_strCksel;
    wxString m_strOption;
    wxString m_strPllck = "-";
    CClockOption m_Options[kClockSlots];
    int m_nOptions = 0;
    CClockStartupTime m_StartupTimes[kClockSlots];
    int m_nStartupTimes = 0;
    CClockCkopt m_CkoptSettings[kClockSlots];
    int m_nCkoptSettings = 0;
};

// The clock sources of one chip family, read from clocksystems.xml.
class CClockSystem
{
public:
    CClockSystem() = default;

    // Reads the clock system `id` from "./Data/clocksystems.xml". True when
    // that clock system has at least one type. Failures go to the log.
    bool Load(int id);
    // The same from the file at `path`.
    bool Load(int id, const wxString& path);
    // The same from a file already read (by LoadXmlDataFile).
    bool Load(int id, const wxXmlDocument& doc);

    int GetCount() const { return m_nTypes; }
    const CClockType& GetType(int i) const { return m_Types[i]; }
    const CClockType& operator[](int i) const { return m_Types[i]; }

private:
    int m_nTypes = 0;
    CClockType m_Types[kClockSlots];
};

// "./Data/clocksystems.xml", relative to the working directory.
wxString ClockSystemPath();
