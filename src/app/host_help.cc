/*
 * Supplies the command-line manual as one constant block of text for the caller to print. It takes
 * no argument and reads no setting, so the same words come back whatever the board, locale or
 * terminal. The five command forms also stand in the kHelpLines table of help.cc, under longer
 * argument names such as NumberOfDaysToKeep for DAYS, so a change to a command has to be made in
 * both places. The text is plain ASCII and needs no conversion for a UTF-8 or a C locale.
 */
#include "app/host_help.h"

namespace lorvant {

// The view points into a string literal, which lives as long as the program, so a caller may keep
// it and has nothing to free. Nothing is allocated and nothing can fail here, so it does not
// depend on an installation or a screen being ready. The length is counted up to the first NUL
// character; one put into the text would cut off the rest.
std::string_view HostHelpText() {
  // In a raw literal each character counts as written: backslashes, as in C:\LORVANT, stay single,
  // and indenting the lines to match the code would show in the output. The text starts right
  // after the opening parenthesis, so no blank line comes first, and it ends with a newline, so a
  // caller that adds another prints an empty line. A closing parenthesis directly followed by a
  // double quote would end the literal early. Lines are broken by hand to fit 80 columns. The exit
  // numbers are typed in, not taken from the constants, so they must be changed here by hand.
  return R"(Usage: lorpurge [OPTION]... COMMAND
Purges a PCBoard board's Download.txt or caller log: the entries that the
command picks are moved into a dated, numbered ZIP archive in the installation
directory, and the log keeps the others.

Commands (one per run; letters in any case, / or \ in front):
  /TextDays:DAYS         Download.txt lines dated more than DAYS days
                         (1 to 363) away from today
  /TextName:USER         Download.txt lines of the user USER
  /TextFile:FILE         Download.txt lines of the file FILE
  /CallDays:NODE:DAYS    calls in node NODE's caller log dated more than DAYS
                         days (1 to 363) away from today
  /CallName:NODE:USER    calls of the user USER in node NODE's caller log
The words of a command may be given as separate arguments:
  lorpurge /TextName:john smith   is   lorpurge "/TextName:JOHN SMITH"

Options (anywhere on the command line; -- ends them, so that a name to purge
that begins with - is given after it: lorpurge -- "/TextName:-X-"):
  -n, --dry-run   judge every entry as the purge would and change nothing
      --list      list every entry that the purge takes
      --keep-undatable
                  keep a line whose date cannot be read where it is, unjudged,
                  and purge the rest (without it such a line stops with 8)
      --wait SECONDS
                  retry a file that another process holds for at most SECONDS
                  (0: give up at once with exit 1); without it, 40 retries of
                  5 seconds
      --all-nodes with /CallDays or /CallName: that purge for every node
                  record of Lorvant.cfg in turn (NODE is then ignored)
      --skip-missing
                  with --all-nodes: a node whose log does not exist yet is
                  named and skipped, and the others decide the exit status
      --syslog    also send the summary line and every failure line to the
                  system log (lorpurge, facility daemon)
      --prune-archives DAYS
                  after the purge, delete the archives in the installation
                  directory older than DAYS days (1 or more)
      --restore ARCHIVE
                  instead of a command: put the entries of ARCHIVE (a name
                  such as 1221TXT.001 in the installation directory, or a
                  path) back into the log they came from, in their place
      --node N    with --restore: the log of node record N, for an archive
                  whose entry names the side file of more than one node's log
  -h, --help      display this help and exit
      --version   output version information and exit

Exit status:
   0  nothing to do: --help, --version, the help panel of a bare lorpurge,
      a dry run that ran to its totals (one that stops early ends as the
      purge would: 4 for a missing log, 8 for an undatable line, ...)
   1  a file stayed locked ("Permission denied") after every retry
   2  usage: an unknown option or command, or a rejected argument (days 1 to
      363, node 1 to 32767); an archive to restore that is missing,
      damaged, not one of lorpurge's or restored already
   3  no installation (nothing is created), or it is unusable (not
      configured, no Lorvant.dat, no node record, no lock file)
   4  a board file is missing (PCBoard.dat or the log)
   8  a log line whose date cannot be read (see --keep-undatable)
  10  a purge ran to its totals, whether or not it purged anything, or
      a restore rewrote its log
  20  the log could not be replaced: it is as it was, .NEW keeps the kept
      entries
  21  the purged entries could not be archived: they wait in PENDING, and
      the next run archives them first
  22  the log has more than one name (hard links): refused, nothing changed
  5, 6, 7, 9, 51 and up
      a file, disk or device failure, with the program's error number (53 file
      not found, 57 device I/O error, 61 disk full, 75 access denied, 76 path
      not found or a drive that LORVANT_DRIVES does not map, 9 a PCBoard.dat
      with too few lines, 7 out of memory, 51 internal error), also written to
      LORVANT.ERR
  128+N  ended by signal N
A purge that did its job ends with 10: a systemd unit needs
SuccessExitStatus=10, a set -e script a test for 10 (man lorpurge).

Environment:
  LORVANT         the installation directory (a DOS path such as C:\LORVANT or
                  a path; a relative one is the current folder's), and NS to
                  start without file locking, separated by ";"; without a
                  directory, PATH is searched for lorpurge beside Lorvant.dat,
                  then the current folder is used
  LORVANT_DRIVES  the host folders of the board's DOS drives, for example
                  "C=/srv/dosbox/c;D=/mnt/cdrom"; a relative folder is the
                  current folder's
  PATH            where PKZIP is looked for; without one, the lorzip beside
                  lorpurge archives
  TERM            a terminal of 80 x 24 or more gets the full screen; without
                  one (cron, a pipe, TERM unset or dumb) a plain-text account
                  is printed

lorvant-setup writes an installation for a board. Manual: man lorpurge.
)";
}

}  // namespace lorvant
