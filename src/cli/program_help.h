#pragma once

// The one-line usage text of -h.
void printUsage();
// The full help of --help: every option and the command families.
void printProgramHelp();
// "turbinectl <version>" of --version.
void printVersion();
