#include "RecordsCommand.h"

#include <sys/stat.h>

#include "CliCommands.h"
#include "misc/FileNames.h"
#include "production/ProductionSetup.h"
#include "production/ProductionStore.h"
#include "settings/ProjectFile.h"

int RunRecordsCommand(const CliOptions& options, std::FILE* out, std::FILE* err)
{
    const wxString logFile = !options.logFile.empty()
                                 ? FileNameFromArgument(options.logFile)
                                 : DefaultProductionLog(options.project.empty() ? wxString()
                                                                                : FileNameFromArgument(options.project));
    const std::string log(logFile.fn_str());
    // --db, else the project's store.
    std::string db = options.db;
    if (db.empty() && options.logFile.empty() && !options.project.empty())
    {
        Project project;
        wxString reason;
        const wxString file = FileNameFromArgument(options.project);
        if (!LoadProject(file, project, reason))
        {
            std::fprintf(err, "vornix-avr-cli: %s\n", std::string((file + ": " + reason).utf8_str()).c_str());
            return CLI_BAD_INPUT;
        }
        db = project.productionStore;
    }
    // A question is no reason to make an empty store.
    std::string file = db.empty() ? StoreFileBesideLog(log) : db;
    struct stat info;
    if (!IsPostgresConnection(file) && ::stat(file.c_str(), &info) != 0)
    {
        std::fprintf(err, "vornix-avr-cli: %s: no production store there\n", file.c_str());
        return CLI_BAD_INPUT;
    }
    std::string error;
    // Reading takes nothing over: the old number file stays for produce.
    std::unique_ptr<ProductionStore> store = OpenStoreFor(db, log, "", error);
    std::vector<StoredBoard> boards;
    RecordFilter filter;
    filter.lot = options.lot;
    filter.serial = options.recordSerial;
    filter.since = options.recordsSince;
    if (!store || !store->Query(filter, boards, error))
    {
        std::fprintf(err, "vornix-avr-cli: %s\n", error.c_str());
        return CLI_TASK_FAILED;
    }
    const std::string text = options.recordsJson ? RecordsJson(boards) : RecordsCsv(boards);
    std::fwrite(text.data(), 1, text.size(), out);
    return std::fflush(out) == 0 ? CLI_OK : CLI_TASK_FAILED;
}
