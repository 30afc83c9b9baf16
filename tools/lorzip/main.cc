// lorzip: the archiver that the purge runs when the host has no PKZIP. It takes the purge's
// archiver command line, "-ex -m ARCHIVE FILE", and stores FILE in ARCHIVE so that nothing is
// lost on any failure (lorzip/store.h).
#include <cstdio>
#include <string>
#include <vector>

#include "lorzip/run.h"
#include "system/disk.h"
#include "system/environment.h"
#include "system/file_host.h"

int main(int argc, char** argv) {
  const lorvant::FileHost files(lorvant::PosixDiskInstance());
  return lorzip::Run(std::vector<std::string>(argv + 1, argv + argc),
                     lorvant::Environment::FromProcess(), files, stdout, stderr);
}
