// lorzip: the archiver that the purge runs when the host has no PKZIP. It takes the purge's
// archiver command line, "-ex -m ARCHIVE FILE", and stores FILE in ARCHIVE so that nothing is
// lost on any failure (lorzip/store.h).
#include <cstdio>
#include <string>
#include <vector>

#include "lorzip/run.h"
#include "system/environment.h"

int main(int argc, char** argv) {
  return lorzip::Run(std::vector<std::string>(argv + 1, argv + argc),
                     lorvant::Environment::FromProcess(), stdout, stderr);
}
