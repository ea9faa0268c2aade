#include "RecordsCommand.h"

#include <sys/stat.h>

#include "CliCommands.h"
#include "misc/FileNames.h"
#include "production/ProductionSetup.h"
#include "production/ProductionStore.h"

int RunRecordsCommand(const CliOptions& options, std::FILE* out, std::FILE* err)
{
    const wxString logFile = !options.logFile.empty()
                                 ? FileNameFromArgument(options.logFile)
                                 : DefaultProductionLog(options.project.empty() ? wxString()
                                                                                : FileNameFromArgument(options.project));
    const std::string log(logFile.fn_str());
    // A question is no reason to make an empty store.
    std::string file = options.db.empty() ? StoreFileBesideLog(log) : options.db;
    struct stat info;
    if (!IsPostgresConnection(file) && ::stat(file.c_str(), &info) != 0)
    {
        std::fprintf(err, "vornix-avr-cli: %s: no production store there\n", file.c_str());
        return CLI_BAD_INPUT;
    }
    std::string error;
    // Reading takes nothing over: the old number file stays for produce.
    std::unique_ptr<ProductionStore> store = OpenStoreFor(options.db, log, "", error);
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
