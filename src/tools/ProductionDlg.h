#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/timer.h>

#include "production/ProductionLog.h"
#include "production/ProductionRun.h"
#include "production/ProductionSetup.h"
#include "production/ProductionStore.h"
#include "production/RecentRecords.h"
#include "production/StationSettings.h"

class wxButton;
class wxCheckBox;
class wxCheckListBox;
class wxChoice;
class wxComboBox;
class wxGridSizer;
class wxListCtrl;
class wxPanel;
class wxSpinCtrl;
class wxStaticText;
class wxTextCtrl;

// Tools > Production...: one job on every ticked programmer, a tile per
// programmer showing its state. Modal: while it runs, the programmers are
// the run's, and no command of the main window may reach them.
class ProductionDlg : public wxDialog
{
public:
    ProductionDlg(wxWindow* parent, const ProductionJob& job, const CAVRChipArray& chips, const wxString& chipsFile,
                  const wxString& logFile);
    ~ProductionDlg() override;

    bool Running() const { return m_run != nullptr; }
    // How often a programmer looks for a new board.
    void SetPollInterval(std::chrono::milliseconds interval) { m_poll = interval; }
    // Reads the run's tiles and totals into the window (the timer's work).
    void ShowProgress();

    struct Tile
    {
        std::string port;
        wxPanel* panel = nullptr;
        wxStaticText* name = nullptr;
        wxStaticText* state = nullptr;
        wxStaticText* detail = nullptr;
        wxStaticText* counts = nullptr;
        TileView shown;
    };

    wxCheckListBox* WxListProgrammers;
    wxCheckBox* WxCheckSerial;
    wxChoice* WxChoiceSerialMemory;
    wxTextCtrl* WxEditSerialAddress;
    wxComboBox* WxComboSerialFormat;
    wxTextCtrl* WxEditSerialStart;
    wxTextCtrl* WxEditSerialStep;
    wxSpinCtrl* WxSpinBoards;
    wxTextCtrl* WxEditLogFile;
    wxTextCtrl* WxEditStore; // a PostgreSQL connection string, empty: SQLite beside the log
    wxTextCtrl* WxEditStation;
    wxTextCtrl* WxEditOperator;
    wxTextCtrl* WxEditLot;
    wxStaticText* WxStaticTotals;
    wxListCtrl* WxListRecords; // the run's last boards, newest first
    wxButton* WxButtonStart;
    wxButton* WxButtonStop;
    wxButton* WxButtonClose;
    wxButton* WxButtonSearch;
    wxTimer* WxTimerRefresh;
    std::vector<Tile> m_tiles; // one per programmer found, in list order

private:
    void CreateGUIControls(const wxString& logFile);
    void SearchProgrammers();
    wxPanel* CreateTile(wxWindow* parent, Tile& tile);
    void ShowTile(Tile& tile, const TileView& view);
    void UpdateControls();
    void OnStart(wxCommandEvent& event);
    void OnStop(wxCommandEvent& event);
    void OnSearch(wxCommandEvent& event);
    void OnCloseButton(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnProgrammerTicked(wxCommandEvent& event);
    void OnSerialTicked(wxCommandEvent& event);
    void OnTimer(wxTimerEvent& event);
    void Finish();
    // The settings as the fields have them, and into the fields.
    StationSettings TypedSettings() const;
    void ShowSettings(const StationSettings& settings);
    void RememberSettings();
    void ShowRecords();

    ProductionJob m_job;
    const CAVRChipArray& m_chips;
    const wxString m_chipsFile;
    std::chrono::milliseconds m_poll{250};
    wxGridSizer* m_tileGrid = nullptr;
    // The run, and the tile each of its programmers shows.
    std::unique_ptr<ProductionRun> m_run;
    std::vector<size_t> m_runTiles;
    std::unique_ptr<ProductionLog> m_log;
    std::unique_ptr<ProductionStore> m_store;
    bool m_closeWhenDone = false;
    // The store as last typed or remembered; the field shows it masked.
    wxString m_storeTyped;
    // Which of the store's records are the run's: its station's, begun since
    // it started, after the last one the store had then.
    std::string m_station;
    std::string m_runSince;
    int64_t m_lastBefore = 0;
    std::vector<RecordRow> m_rowsShown;
    // The totals last shown and when.
    ProductionTotals m_totalsShown;
    std::chrono::steady_clock::time_point m_totalsShownAt;
    wxDECLARE_EVENT_TABLE();
};
