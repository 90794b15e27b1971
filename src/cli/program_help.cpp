#include "cli/program_help.h"

#include <cstdio>

#include "cli/program_version.h"

void printUsage() {
    std::printf(
        "usage: turbinectl [-v|-vv] [-bN] [-pN] [-D <device>] [-dN] [-rN] [-kN] [-t<turb>] "
        "[-z <zbaddr>] [-i<c>] [-l|-lf] [--json] [--drain MS] [--window K] [--discover] "
        "[-h|--help|--version] [command line]\n");
}

void printVersion() {
    std::printf("turbinectl %s\n", programVersion());
}

void printProgramHelp() {
    std::fputs(
        "usage: turbinectl [options] [command line]\n"
        "\n"
        "With a command line after the options, runs that one command and ends;\n"
        "otherwise reads commands from the console (prompt \"% \") until \"end\" or\n"
        "the end of input.  On a terminal the console edits lines (libedit), keeps\n"
        "a history between runs in $XDG_STATE_HOME/turbinectl/history (Up, Down)\n"
        "and completes words with Tab.\n"
        "\n"
        "options (read from left to right; a later one overrides an earlier one; a\n"
        "value follows its letter or is the next argument: -t3, -t 3; an unknown\n"
        "option or a malformed value is refused, exit code 1):\n"
        "  -v, -vv        progress messages; -vv also traces the traffic (standard error)\n"
        "  -bN            adapter speed in hundreds of baud (default 1152 = 115200)\n"
        "  -pN            USB serial adapter number N (default 0)\n"
        "  -D <device>    open this serial device instead of adapter N;\n"
        "                 -D sim[:options] is the simulated site\n"
        "  -dN            answer time-out in milliseconds (default 1800)\n"
        "  -rN            attempts per transaction (default 4)\n"
        "  -kN            set security level N on the target inverter after connecting\n"
        "  -t<turb>       target turbine number\n"
        "  -z <zbaddr>    radio target (destination radio module): its address or its\n"
        "                 node name as zls prints it (TURBINE-2)\n"
        "  -i<c>          inverter packet interface: s (framed packets) or a (text)\n"
        "  -l, -lf        traffic report at the end, on standard output (-l) or\n"
        "                 appended to /var/tmp/zb.log (-lf)\n"
        "  --json         results as JSON lines (see below)\n"
        "  --drain MS     wait up to MS ms for late replies before every frame\n"
        "                 (default 0: only what has already arrived)\n"
        "  --window K     radio frames of a buffer write in flight, 1-16 (default 4)\n"
        "  --discover     each, link all and watch wait out node discovery's whole time\n"
        "                 even when every module the cache knows has answered\n"
        "  -h             usage line, exit code 1\n"
        "  --help         this text, exit code 0\n"
        "  --version      the version of turbinectl, exit code 0\n"
        "\n"
        "--json writes results as JSON, one object a line on standard output, instead\n"
        "of the commands' own lines (every command with a result: stat, msta, dsta,\n"
        "watch, the inv words, sp, turb, secu, key, ena, set, zls and AT answers,\n"
        "ztar, intf, zb msg, anem, boot and buffer, and the -l traffic report; help\n"
        "texts stay text; docs/json.md); a command that\n"
        "fails writes {\"ok\": false, \"reason\": ...} and still says why on\n"
        "standard error\n"
        "\n"
        "commands (\"help\" lists the families, \"help <family>\" every word of one;\n"
        "inv, sp, boot, buffer, zb and set print their own short help with \"help\"):\n"
        "  help [family]                       the command families, or all words of one\n"
        "  stat, msta, dsta                    turbine and inverter status\n"
        "  watch                               status polled every few seconds, table or CSV\n"
        "                                      (--mqtt HOST[:PORT]: also to an MQTT broker)\n"
        "  plot                                a watch CSV log drawn as PNG or SVG (gnuplot)\n"
        "  inv, turb, secu, key, ena           inverter records and control\n"
        "  sp                                  setpoint tables and configuration files\n"
        "  boot, buffer                        firmware update through the bootloader\n"
        "  anem                                anemometer counts and values\n"
        "  zb, zbat, zat, zls, ztar, zinf, intf  radio modules and radio target\n"
        "  set, sleep, wait, file, read, clr   settings, pauses, scripts, link state\n"
        "  end                                 ends the console or the current script\n"
        "plot and help, given as the command line, run without a device (no -D needed)\n"
        "\n"
        "exit codes: 0 when every command succeeded (and after --help or --version);\n"
        "1 when the program could not start (-h, a refused option, a refused firmware\n"
        "constant, a device that cannot be opened); 2 when a command failed, was not\n"
        "understood or could not write its output (each says why on standard error,\n"
        "one line beginning \"turbinectl: \"); 129, 130, 141 or 143 when SIGHUP,\n"
        "SIGINT, SIGPIPE or SIGTERM interrupted the run\n",
        stdout);
}
