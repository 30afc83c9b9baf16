// The pending folder, HomeDir + "PENDING": purged entries wait here between the moment they
// leave the log's side file and the moment an archive, opened again, holds them. No run ever
// clears it; every run archives what it finds there before its own purge. Each purge that
// purged something has its own run folder, named by a sequence number and its kind
// (00000001.TXT, 00000002.LOG), holding the purged-lines file under its own name
// (DOWNLOAD.OLD, CALLER1.OLD), so that the archive entry keeps that name.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "commit/scanned_log.h"
#include "purge/program_context.h"
#include "system/folder.h"

namespace lorvant {

struct PendingFile {
  std::string host;                 // the waiting file
  std::string runDir;               // its run folder
  std::string kind;                 // "TXT." or "LOG."
  std::string entryName;            // its own name, the name of its archive entry
  std::string shown;                // its name as the screen and the error box give it:
                                    // HomeDir + "PENDING\00000001.TXT\DOWNLOAD.OLD"
  const FileHost* files = nullptr;  // the run's files, where it was found or made
};

// The host path of the pending folder (it may not exist yet).
std::string PendingRoot(const ProgramContext& ctx);

// Moves the purged-lines file into a new run folder of kind: a rename, or a copy flushed to
// disk and then the delete of the original where the folders lie on different file systems.
// What the scan knew of its log (record SCANNED) is on disk in the run folder before the
// file is. The folders are flushed too. moved is set as soon as the file is in its run
// folder, so that a failure after that (a flush of a folder) still tells the caller where it
// waits; the record stays beside it. Throws ProgramError; a move that fails before the file
// reached the run folder leaves no run folder.
void MoveToPending(const ProgramContext& ctx, const std::string& oldHost, const std::string& kind,
                   const ScannedLog& scanned, std::optional<PendingFile>& moved);
// What the purge that left the file knew of its log; nullopt when it recorded nothing (or
// the record is damaged).
std::optional<ScannedLog> RecordedScannedLog(const PendingFile& pending);
// The rights of the run folder's owner, who could have written its records: a log that a
// record names is read with them only, so that a record planted by another user tells them
// nothing of a file they could not read themselves.
FolderRights RunFolderRights(const PendingFile& pending);

// Every file waiting in the pending folder, oldest run first. Tidies what a crash can leave:
// run folders with no file waiting (empty, or holding only their records), half-copied files
// (the original was still beside the log) and the archiver's input link. Throws ProgramError.
std::vector<PendingFile> FindPending(const ProgramContext& ctx);

// The second name under which the archiver receives a pending file: -m deletes the file it
// is given, so it gets a hard link (or a copy where links are impossible) and the pending
// file itself stays until the archive has been checked.
std::string ArchiverInputPath(const PendingFile& pending);
void MakeArchiverInput(const PendingFile& pending);
// The folder that holds the archiver's input (after MakeArchiverInput), walked without links:
// the archiver starts in it and is given the input by its bare name, so that no folder on
// the way can be swapped for a link under it.
Folder OpenArchiverInputFolder(const PendingFile& pending);
void RemoveArchiverInput(const PendingFile& pending);

// The archive a pending file is handed to, recorded in its run folder (file ARCHIVE) before
// the archiver runs, so that a run that dies while its archiver works is not followed by a
// second archive of the same entries: the next run first looks in the recorded archive.
void RecordArchive(const PendingFile& pending, const std::string& archiveName);
// The recorded archive name, "" when there is none.
std::string RecordedArchive(const PendingFile& pending);
// Removes the record, once the archiver has ended without archiving the file.
void ForgetRecordedArchive(const PendingFile& pending);

// Deletes a pending file whose archive has been checked (or whose entries are still in their
// log), its records and its run folder.
void ForgetPendingFile(const PendingFile& pending);

}  // namespace lorvant
