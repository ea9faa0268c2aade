#include "tools/ProductionDlg.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/config.h>
#include <wx/filename.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "misc/UserFolders.h"
#include "programmer/ProgrammerSearch.h"
#include "settings/ConfigStore.h"

namespace
{
enum
{
    ID_START = wxID_HIGHEST + 1,
    ID_STOP,
    ID_SEARCH,
    ID_PROGRAMMERS,
    ID_SERIAL,
    ID_TIMER,
};

// Ten looks a second: a tile never lags a state by more than the eye sees,
// and the window costs next to nothing between them.
constexpr int REFRESH_MS = 100;

wxColour Background(TileColour colour)
{
    switch (colour)
    {
    case TileColour::Grey:
        return wxColour(128, 128, 128);
    case TileColour::Blue:
        return wxColour(25, 95, 200);
    case TileColour::Green:
        return wxColour(20, 140, 45);
    case TileColour::Red:
        return wxColour(200, 30, 30);
    case TileColour::Dark:
        return wxColour(40, 40, 40);
    }
    return *wxBLACK;
}
}

wxBEGIN_EVENT_TABLE(ProductionDlg, wxDialog)
    EVT_BUTTON(ID_START, ProductionDlg::OnStart)
    EVT_BUTTON(ID_STOP, ProductionDlg::OnStop)
    EVT_BUTTON(ID_SEARCH, ProductionDlg::OnSearch)
    EVT_BUTTON(wxID_CLOSE, ProductionDlg::OnCloseButton)
    EVT_CHECKLISTBOX(ID_PROGRAMMERS, ProductionDlg::OnProgrammerTicked)
    EVT_CHECKBOX(ID_SERIAL, ProductionDlg::OnSerialTicked)
    EVT_TIMER(ID_TIMER, ProductionDlg::OnTimer)
    EVT_CLOSE(ProductionDlg::OnClose)
wxEND_EVENT_TABLE()

ProductionDlg::ProductionDlg(wxWindow* parent, const ProductionJob& job, const CAVRChipArray& chips,
                             const wxString& chipsFile, const wxString& logFile)
    : wxDialog(parent, wxID_ANY, _("Production"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER | wxMAXIMIZE_BOX),
      m_job(job), m_chips(chips), m_chipsFile(chipsFile)
{
    CreateGUIControls(logFile);
}

ProductionDlg::~ProductionDlg()
{
    // The run's threads may still be at a board: they end before the
    // window they are shown in.
    delete WxTimerRefresh;
    m_run.reset();
}

void ProductionDlg::CreateGUIControls(const wxString& logFile)
{
    auto* main = new wxBoxSizer(wxVERTICAL);
    auto* options = new wxBoxSizer(wxHORIZONTAL);

    auto* programmers = new wxStaticBoxSizer(wxVERTICAL, this, _("Programmers"));
    WxListProgrammers = new wxCheckListBox(programmers->GetStaticBox(), ID_PROGRAMMERS, wxDefaultPosition,
                                           wxSize(220, 120));
    programmers->Add(WxListProgrammers, 1, wxEXPAND | wxALL, 4);
    WxButtonSearch = new wxButton(programmers->GetStaticBox(), ID_SEARCH, _("Search &Again"));
    programmers->Add(WxButtonSearch, 0, wxLEFT | wxRIGHT | wxBOTTOM, 4);
    options->Add(programmers, 0, wxEXPAND | wxALL, 4);

    auto* serial = new wxStaticBoxSizer(wxVERTICAL, this, _("Serial numbers"));
    wxWindow* box = serial->GetStaticBox();
    WxCheckSerial = new wxCheckBox(box, ID_SERIAL, _("Write a serial number into every board"));
    serial->Add(WxCheckSerial, 0, wxALL, 4);
    auto* fields = new wxFlexGridSizer(2, 4, 8);
    const auto label = [&](const wxString& text) {
        fields->Add(new wxStaticText(box, wxID_ANY, text), 0, wxALIGN_CENTER_VERTICAL);
    };
    label(_("Memory:"));
    const wxString memories[] = {_("EEPROM"), _("Flash")};
    WxChoiceSerialMemory = new wxChoice(box, wxID_ANY, wxDefaultPosition, wxDefaultSize, 2, memories);
    WxChoiceSerialMemory->SetSelection(0);
    fields->Add(WxChoiceSerialMemory, 0, wxEXPAND);
    label(_("Address:"));
    WxEditSerialAddress = new wxTextCtrl(box, wxID_ANY, "0x0");
    fields->Add(WxEditSerialAddress, 0, wxEXPAND);
    label(_("Format:"));
    const wxString formats[] = {"u16le", "u32le", "u16be", "u32be", "ascii:SN%06u"};
    WxComboSerialFormat = new wxComboBox(box, wxID_ANY, "u32le", wxDefaultPosition, wxDefaultSize, 5, formats);
    fields->Add(WxComboSerialFormat, 0, wxEXPAND);
    label(_("First number:"));
    WxEditSerialStart = new wxTextCtrl(box, wxID_ANY, "1");
    fields->Add(WxEditSerialStart, 0, wxEXPAND);
    label(_("Step:"));
    WxEditSerialStep = new wxTextCtrl(box, wxID_ANY, "1");
    fields->Add(WxEditSerialStep, 0, wxEXPAND);
    fields->AddGrowableCol(1);
    serial->Add(fields, 0, wxEXPAND | wxALL, 4);
    options->Add(serial, 1, wxEXPAND | wxALL, 4);
    main->Add(options, 0, wxEXPAND);

    auto* files = new wxFlexGridSizer(2, 4, 8);
    files->Add(new wxStaticText(this, wxID_ANY, _("Log file:")), 0, wxALIGN_CENTER_VERTICAL);
    WxEditLogFile = new wxTextCtrl(this, wxID_ANY, logFile);
    files->Add(WxEditLogFile, 1, wxEXPAND);
    files->Add(new wxStaticText(this, wxID_ANY, _("Stop after this many boards (0: no limit):")), 0,
               wxALIGN_CENTER_VERTICAL);
    WxSpinBoards = new wxSpinCtrl(this, wxID_ANY, "0", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 0, 100000, 0);
    files->Add(WxSpinBoards, 0);
    const auto field = [&](const wxString& text, const wxString& hint) {
        files->Add(new wxStaticText(this, wxID_ANY, text), 0, wxALIGN_CENTER_VERTICAL);
        auto* edit = new wxTextCtrl(this, wxID_ANY);
        edit->SetHint(hint);
        files->Add(edit, 1, wxEXPAND);
        return edit;
    };
    WxEditStore = field(_("Store:"), _("empty: SQLite beside the log; or postgresql://user@host/database"));
    WxEditStation = field(_("Station:"), wxString::FromUTF8(DefaultStationName()));
    WxEditOperator = field(_("Operator:"), wxEmptyString);
    WxEditLot = field(_("Lot:"), wxEmptyString);
    files->AddGrowableCol(1);
    main->Add(files, 0, wxEXPAND | wxALL, 8);

    m_tileGrid = new wxGridSizer(1, 0, 0);
    main->Add(m_tileGrid, 1, wxEXPAND | wxALL, 4);
    SearchProgrammers();

    WxStaticTotals = new wxStaticText(this, wxID_ANY, TotalsText(ProductionTotals()));
    WxStaticTotals->SetFont(WxStaticTotals->GetFont().Scaled(1.5f).Bold());
    main->Add(WxStaticTotals, 0, wxALL, 8);

    WxListRecords = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 130),
                                   wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SUNKEN);
    // Room for a whole UTC time; the reason takes what is left.
    const int widths[] = {180, 130, 150, 120, 300};
    int column = 0;
    for (const wxString& heading : {_("Time"), _("Serial number"), _("Result"), _("Programmer"), _("Reason")})
        WxListRecords->AppendColumn(heading, wxLIST_FORMAT_LEFT, widths[column++]);
    main->Add(WxListRecords, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    WxButtonStart = new wxButton(this, ID_START, _("Start"));
    WxButtonStop = new wxButton(this, ID_STOP, _("Stop"));
    WxButtonClose = new wxButton(this, wxID_CLOSE, _("Close"));
    buttons->Add(WxButtonStart, 0, wxALL, 4);
    buttons->Add(WxButtonStop, 0, wxALL, 4);
    buttons->Add(WxButtonClose, 0, wxALL, 4);
    main->Add(buttons, 0, wxEXPAND | wxALL, 4);

    StationSettings settings = TypedSettings();
    LoadStationSettings(*OpenConfigStore(), settings);
    ShowSettings(settings);

    // Escape is the Close button, so it too asks before leaving a run.
    SetEscapeId(wxID_CLOSE);
    WxTimerRefresh = new wxTimer(this, ID_TIMER);
    SetSizerAndFit(main);
    SetMinSize(GetSize());
    UpdateControls();
    Centre();
}

void ProductionDlg::SearchProgrammers()
{
    // A programmer still there keeps its tick and its tile with the last
    // run's counts; a new one comes ticked, as when the window opens.
    std::vector<Tile> tiles;
    std::vector<bool> ticked;
    for (const ProgrammerPort& found : FindProgrammers())
    {
        Tile tile;
        tile.port = PortToRemember(found);
        const auto kept = std::find_if(m_tiles.begin(), m_tiles.end(),
                                       [&](const Tile& old) { return old.port == tile.port && old.panel; });
        if (kept != m_tiles.end())
        {
            ticked.push_back(WxListProgrammers->IsChecked(static_cast<unsigned>(kept - m_tiles.begin())));
            tile = *kept;
            kept->panel = nullptr;
        }
        else
        {
            ticked.push_back(true);
            CreateTile(this, tile);
        }
        tiles.push_back(tile);
    }
    m_tileGrid->Clear(false);
    for (const Tile& gone : m_tiles)
        if (gone.panel)
            gone.panel->Destroy();
    m_tiles = std::move(tiles);

    // About as many columns as rows: eight programmers fit a 1280 x 1024
    // screen.
    int columns = 1;
    while (static_cast<size_t>(columns * columns) < m_tiles.size())
        ++columns;
    m_tileGrid->SetCols(columns);
    WxListProgrammers->Clear();
    for (size_t i = 0; i < m_tiles.size(); ++i)
    {
        WxListProgrammers->Append(wxString::FromUTF8(m_tiles[i].port));
        WxListProgrammers->Check(static_cast<unsigned>(i), ticked[i]);
        m_tiles[i].panel->Show(ticked[i]);
        m_tileGrid->Add(m_tiles[i].panel, 0, wxEXPAND | wxALL, 4);
    }
}

wxPanel* ProductionDlg::CreateTile(wxWindow* parent, Tile& tile)
{
    tile.panel = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(240, -1));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    tile.name = new wxStaticText(tile.panel, wxID_ANY, wxString::FromUTF8(tile.port));
    tile.state = new wxStaticText(tile.panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                  wxST_NO_AUTORESIZE);
    tile.state->SetFont(tile.state->GetFont().Scaled(2.0f).Bold());
    tile.detail = new wxStaticText(tile.panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                   wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
    tile.counts = new wxStaticText(tile.panel, wxID_ANY, wxEmptyString);
    for (wxStaticText* text : {tile.name, tile.state, tile.detail, tile.counts})
    {
        text->SetForegroundColour(*wxWHITE);
        sizer->Add(text, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
    }
    // Room for the widest state in this language, in the large font.
    int widest = 0;
    for (ProgrammerTile::State state : {ProgrammerTile::State::Waiting, ProgrammerTile::State::Programming,
                                        ProgrammerTile::State::Pass, ProgrammerTile::State::Fail,
                                        ProgrammerTile::State::Lost, ProgrammerTile::State::Stopped})
    {
        ProgrammerTile sample;
        sample.state = state;
        sample.percent = 100;
        widest = std::max(widest, tile.state->GetTextExtent(ViewOf(sample).state).x);
    }
    // The texts' own sizes were taken before their fonts were set.
    tile.state->SetMinSize(wxSize(widest + 8, tile.state->GetTextExtent("Ag").y));
    tile.detail->SetMinSize(wxSize(-1, tile.detail->GetTextExtent("Ag").y));
    sizer->AddSpacer(8);
    tile.panel->SetSizer(sizer);
    tile.shown.colour = TileColour::Dark; // anything the first view differs from
    ShowTile(tile, ViewOf(ProgrammerTile()));
    const wxSize needed = sizer->CalcMin();
    tile.panel->SetMinSize(wxSize(std::max(240, needed.x), needed.y));
    return tile.panel;
}

void ProductionDlg::ShowTile(Tile& tile, const TileView& view)
{
    if (view == tile.shown)
        return;
    // Only what changed: each new label costs the window a size negotiation.
    if (view.state != tile.shown.state)
        tile.state->SetLabel(view.state);
    if (view.detail != tile.shown.detail)
    {
        tile.detail->SetLabel(view.detail);
        tile.detail->SetToolTip(view.detail);
    }
    if (tile.counts->GetLabel() != view.counts)
    {
        tile.counts->SetLabel(view.counts);
        tile.panel->Layout();
    }
    if (view.colour != tile.shown.colour)
    {
        tile.panel->SetBackgroundColour(Background(view.colour));
        tile.panel->Refresh();
    }
    tile.shown = view;
}

void ProductionDlg::UpdateControls()
{
    const bool running = Running();
    wxArrayInt ticked;
    WxListProgrammers->GetCheckedItems(ticked);
    WxButtonStart->Enable(!running && !ticked.empty());
    WxButtonStop->Enable(running && !m_closeWhenDone);
    WxButtonClose->Enable(!m_closeWhenDone);
    WxListProgrammers->Enable(!running);
    WxButtonSearch->Enable(!running);
    WxCheckSerial->Enable(!running);
    for (wxWindow* field : std::initializer_list<wxWindow*>{WxChoiceSerialMemory, WxEditSerialAddress,
                                                            WxComboSerialFormat, WxEditSerialStart, WxEditSerialStep})
        field->Enable(!running && WxCheckSerial->GetValue());
    WxEditLogFile->Enable(!running);
    WxSpinBoards->Enable(!running);
    for (wxWindow* field : std::initializer_list<wxWindow*>{WxEditStore, WxEditStation, WxEditOperator, WxEditLot})
        field->Enable(!running);
}

StationSettings ProductionDlg::TypedSettings() const
{
    StationSettings settings;
    SerialOptions& serial = settings.serial;
    serial.enabled = WxCheckSerial->GetValue();
    serial.inEEPROM = WxChoiceSerialMemory->GetSelection() == 0;
    serial.address = WxEditSerialAddress->GetValue();
    serial.format = WxComboSerialFormat->GetValue();
    serial.start = WxEditSerialStart->GetValue();
    serial.step = WxEditSerialStep->GetValue();
    settings.store = StoreFromField(WxEditStore->GetValue(), m_storeTyped).Strip(wxString::both);
    settings.station = WxEditStation->GetValue().Strip(wxString::both);
    settings.operatorName = WxEditOperator->GetValue().Strip(wxString::both);
    settings.lot = WxEditLot->GetValue().Strip(wxString::both);
    return settings;
}

void ProductionDlg::ShowSettings(const StationSettings& settings)
{
    const SerialOptions& serial = settings.serial;
    WxCheckSerial->SetValue(serial.enabled);
    WxChoiceSerialMemory->SetSelection(serial.inEEPROM ? 0 : 1);
    WxEditSerialAddress->ChangeValue(serial.address);
    WxComboSerialFormat->SetValue(serial.format);
    WxEditSerialStart->ChangeValue(serial.start);
    WxEditSerialStep->ChangeValue(serial.step);
    m_storeTyped = settings.store;
    WxEditStore->ChangeValue(wxString::FromUTF8(MaskConnectionPassword(std::string(m_storeTyped.utf8_str()))));
    WxEditStation->ChangeValue(settings.station);
    WxEditOperator->ChangeValue(settings.operatorName);
    WxEditLot->ChangeValue(settings.lot);
}

void ProductionDlg::RememberSettings()
{
    SaveStationSettings(*OpenConfigStore(), TypedSettings());
}

void ProductionDlg::OnStart(wxCommandEvent&)
{
    if (Running())
        return;
    const CAVRChip& chip = m_chips[m_job.chip];
    ProductionJob job = m_job;
    const StationSettings settings = TypedSettings();
    // Remembered as tried: the numbering goes on in the store, whatever the
    // window shows next time.
    RememberSettings();
    const SerialOptions& serial = settings.serial;
    uint32_t start = 0, step = 1;
    wxString message;
    if (!ApplySerialOptions(serial, chip, job, start, step, message))
    {
        wxMessageBox(message, _("Error"), wxOK | wxICON_ERROR | wxCENTRE, this);
        return;
    }
    // A name without a folder is the user's, not the working folder's (the
    // program's data folder).
    wxFileName typedLog(WxEditLogFile->GetValue());
    if (typedLog.IsRelative())
        typedLog.MakeAbsolute(UserOutputFolder());
    const wxString logFile = typedLog.GetFullPath();
    std::string error;
    // The store first: a run it refuses leaves the log alone. It records
    // every board and hands out the numbers, with the console's runs on the
    // same log.
    m_storeTyped = settings.store;
    const std::string connection(settings.store.utf8_str());
    std::unique_ptr<ProductionStore> store = OpenStoreFor(
        connection, std::string(logFile.fn_str()), std::string(SerialNumberFile(logFile).fn_str()), error);
    SerialPlan plan;
    plan.start = start;
    plan.step = step;
    plan.largest = job.serialFormat.Largest();
    if (!store || (job.serial && !store->Plan(plan, error)))
    {
        wxMessageBox(wxString::FromUTF8(StoreErrorText(error, connection)), _("Error"), wxOK | wxICON_ERROR | wxCENTRE, this);
        return;
    }
    job.station = settings.station.empty() ? DefaultStationName() : std::string(settings.station.utf8_str());
    job.operatorName = settings.operatorName.utf8_str();
    job.lot = settings.lot.utf8_str();
    auto log = std::make_unique<ProductionLog>();
    if (!log->Open(std::string(logFile.fn_str()), error))
    {
        wxMessageBox(wxString::FromUTF8(error), _("Error"), wxOK | wxICON_ERROR | wxCENTRE, this);
        return;
    }

    std::vector<std::string> ports;
    m_runTiles.clear();
    for (size_t i = 0; i < m_tiles.size(); ++i)
        if (WxListProgrammers->IsChecked(static_cast<unsigned>(i)))
        {
            ports.push_back(m_tiles[i].port);
            m_runTiles.push_back(i);
            ShowTile(m_tiles[i], ViewOf(ProgrammerTile()));
        }
    // The records shown are the ones begun from now on, by this station.
    m_station = job.station;
    m_runSince = StoreTimeNow();
    m_lastBefore = 0;
    RecordFilter since;
    since.since = m_runSince;
    std::vector<StoredBoard> before;
    if (store->Query(since, before, error) && !before.empty())
        m_lastBefore = before.back().id;
    m_log = std::move(log);
    m_store = std::move(store);
    m_run = std::make_unique<ProductionRun>(job, m_chips, m_chipsFile, ports, nullptr, m_log.get());
    m_run->SetStore(m_store.get());
    m_run->SetBoardLimit(static_cast<unsigned>(WxSpinBoards->GetValue()));
    m_run->SetPollInterval(m_poll);
    m_run->Start();
    WxTimerRefresh->Start(REFRESH_MS);
    UpdateControls();
}

void ProductionDlg::OnStop(wxCommandEvent&)
{
    if (Running())
        m_run->Stop();
    WxButtonStop->Disable();
}

void ProductionDlg::OnSearch(wxCommandEvent&)
{
    if (Running())
        return;
    SearchProgrammers();
    // Room for the tiles there are now; a window made larger stays so.
    SetMinSize(wxDefaultSize);
    SetMinSize(GetSizer()->ComputeFittingWindowSize(this));
    wxSize size = GetSize();
    size.IncTo(GetMinSize());
    SetSize(size);
    Layout();
    UpdateControls();
}

void ProductionDlg::OnCloseButton(wxCommandEvent&)
{
    Close();
}

void ProductionDlg::OnClose(wxCloseEvent& event)
{
    if (!Running())
    {
        WxTimerRefresh->Stop();
        RememberSettings();
        // Not through the default handling: it would press the Escape
        // button, which is Close again.
        if (IsModal())
            EndModal(wxID_CLOSE);
        else
            Hide();
        return;
    }
    if (!event.CanVeto())
    {
        m_run.reset(); // stops and waits
        event.Skip();
        return;
    }
    event.Veto();
    if (m_closeWhenDone)
        return;
    if (wxMessageBox(_("Boards are being programmed. Stop after the boards on the programmers now and close?"),
                     _("Production"), wxYES_NO | wxICON_QUESTION | wxCENTRE, this) != wxYES)
        return;
    // Closed once every programmer has finished its board.
    m_closeWhenDone = true;
    m_run->Stop();
    UpdateControls();
}

void ProductionDlg::OnProgrammerTicked(wxCommandEvent& event)
{
    const unsigned index = static_cast<unsigned>(event.GetInt());
    if (index < m_tiles.size())
    {
        m_tiles[index].panel->Show(WxListProgrammers->IsChecked(index));
        Layout();
    }
    UpdateControls();
}

void ProductionDlg::OnSerialTicked(wxCommandEvent&)
{
    UpdateControls();
}

void ProductionDlg::OnTimer(wxTimerEvent&)
{
    ShowProgress();
}

void ProductionDlg::ShowProgress()
{
    if (!Running())
        return;
    // Read before asking whether it finished, so the last states are shown.
    const bool finished = m_run->Finished();
    const std::vector<ProgrammerTile> tiles = m_run->Tiles();
    for (size_t i = 0; i < tiles.size() && i < m_runTiles.size(); ++i)
        ShowTile(m_tiles[m_runTiles[i]], ViewOf(tiles[i]));
    // The rate alone changes at every tick, and a new label costs the window
    // a size negotiation: it is shown once a second, and at once when a board
    // is counted or the run ends.
    const ProductionTotals totals = m_run->Totals();
    const auto now = std::chrono::steady_clock::now();
    if (finished || totals.passed != m_totalsShown.passed || totals.failed != m_totalsShown.failed ||
        now - m_totalsShownAt >= std::chrono::seconds(1))
    {
        m_totalsShown = totals;
        m_totalsShownAt = now;
        const wxString text = TotalsText(totals);
        if (WxStaticTotals->GetLabel() != text)
        {
            WxStaticTotals->SetLabel(text);
            Layout();
        }
        ShowRecords();
    }
    if (finished)
        Finish();
}

void ProductionDlg::ShowRecords()
{
    if (!m_store)
        return;
    RecordFilter filter;
    filter.since = m_runSince;
    std::vector<StoredBoard> boards;
    std::string error;
    // A store out of reach shows the last list; the run says why it stops.
    if (!m_store->Query(filter, boards, error))
        return;
    const std::vector<RecordRow> rows = RecentRecords(boards, m_station, m_lastBefore, 10);
    const auto same = [](const RecordRow& a, const RecordRow& b) {
        return a.time == b.time && a.serial == b.serial && a.result == b.result && a.programmer == b.programmer &&
               a.reason == b.reason;
    };
    if (rows.size() == m_rowsShown.size() && std::equal(rows.begin(), rows.end(), m_rowsShown.begin(), same))
        return;
    WxListRecords->Freeze();
    WxListRecords->DeleteAllItems();
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const long item = WxListRecords->InsertItem(static_cast<long>(i), rows[i].time);
        WxListRecords->SetItem(item, 1, rows[i].serial);
        WxListRecords->SetItem(item, 2, rows[i].result);
        WxListRecords->SetItem(item, 3, rows[i].programmer);
        WxListRecords->SetItem(item, 4, rows[i].reason);
    }
    WxListRecords->Thaw();
    m_rowsShown = rows;
}

void ProductionDlg::Finish()
{
    WxTimerRefresh->Stop();
    m_run->Wait();
    const std::string stopReason = m_run->StopReason();
    m_run.reset();
    m_store.reset();
    m_log.reset();
    UpdateControls();
    if (!stopReason.empty())
        wxMessageBox(wxString::FromUTF8(HidePasswordIn(stopReason, std::string(m_storeTyped.utf8_str()))), _("Error"), wxOK | wxICON_ERROR | wxCENTRE, this);
    if (m_closeWhenDone)
    {
        m_closeWhenDone = false;
        UpdateControls();
        Close();
    }
}
