#pragma once

#include <string>

#include <wx/string.h>

#include "production/ProductionSetup.h"

class wxConfigBase;

// What the production window remembers between openings: the serial number
// options, the store, the station, the operator and the lot. The numbering
// itself lives in the store; these only say which store and how.
struct StationSettings
{
    SerialOptions serial;
    wxString store;   // a PostgreSQL connection string, empty: SQLite beside the log
    wxString station; // empty: the host name
    wxString operatorName;
    wxString lot;
};

// Reads the settings; what was never saved keeps the value `settings` has.
void LoadStationSettings(wxConfigBase& config, StationSettings& settings);
// Writes them. The store's connection string may hold a password, so it is
// kept as typed in the user's own file, which is written readable by the
// user alone.
void SaveStationSettings(wxConfigBase& config, const StationSettings& settings);

// A connection string with its password, if any, shown as "****":
// "postgresql://ann:****@host/line", "host=h password=**** dbname=d".
std::string MaskConnectionPassword(const std::string& connection);
// A text (an error message) with every appearance of the connection's
// password shown as "****".
std::string HidePasswordIn(const std::string& text, const std::string& connection);
// A store's error as a box shows it: naming the store given, masked, and
// with its password hidden in the error too.
std::string StoreErrorText(const std::string& error, const std::string& connection);
// The connection string of the store field: the field shows the stored
// string masked, so the field's text unchanged means the stored string.
wxString StoreFromField(const wxString& field, const wxString& stored);
