#pragma once

#include <memory>
#include <string>

#include "production/ProductionStore.h"

// Results of boards that the store did not take (its server went away while
// they were under way), kept in a local file beside the log and recorded
// when the same store is reached again. Each line names its store, so a
// result is never put into another one.
std::unique_ptr<ProductionStore> WithJournal(std::unique_ptr<ProductionStore> store, const std::string& journalFile,
                                             const std::string& storeName);

// Records what the journal holds for `storeName` in `store`; the lines it
// recorded leave the file (the file goes when it is empty). False with a
// reason when the store refused one.
bool ReplayJournal(ProductionStore& store, const std::string& journalFile, const std::string& storeName,
                   std::string& error);

// Where a log's journal is: beside it, ".journal".
std::string JournalFileBesideLog(const std::string& logFile);
