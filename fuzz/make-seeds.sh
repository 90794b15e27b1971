#!/bin/sh
# Writes fuzz/corpus/<target>/ for every fuzz target from the byte inputs the
# unit tests under tests/ use, each wrapped as its target reads input (see the
# comment at the top of each fuzz/*.cpp).  The files are committed; run this
# again after changing an input format.  Plain sh, od and printf only.
set -e
cd "$(dirname "$0")"
corpus=corpus
rm -rf "$corpus"

# --- bytes ------------------------------------------------------------------

# The bytes of hex pairs ("7e 00 02").
bin() {
    for h in "$@"; do printf "\\$(printf %03o $((0x$h)))"; done
}

# The hex pairs of a text.
hexof() {
    printf %s "$1" | od -An -v -tx1 | tr -s ' \n' '  '
}

# A radio API frame around frame data: 7E, length, data, checksum.
api() {
    sum=0
    n=0
    for h in "$@"; do
        sum=$((sum + 0x$h))
        n=$((n + 1))
    done
    printf '7e %02x %02x %s %02x' $((n >> 8)) $((n & 255)) "$*" $((255 - (sum & 255)))
}

# An inverter packet followed by its CRC-16/ARC, low byte first.
withcrc() {
    crc=0
    for h in "$@"; do
        crc=$((crc ^ 0x$h))
        i=0
        while [ $i -lt 8 ]; do
            if [ $((crc & 1)) = 1 ]; then crc=$(((crc >> 1) ^ 0xA001)); else crc=$((crc >> 1)); fi
            i=$((i + 1))
        done
    done
    printf '%s %02x %02x' "$*" $((crc & 255)) $((crc >> 8))
}

# 10 01 | packet with every 0x10 doubled | 10 03
framed() {
    r="10 01"
    for h in "$@"; do
        r="$r $h"
        if [ "$h" = 10 ]; then r="$r 10"; fi
    done
    printf '%s 10 03' "$r"
}

# A text-interface block: length, bytes, XOR of the bytes.
block() {
    x=0
    for h in "$@"; do x=$((x ^ 0x$h)); done
    printf '%02x %s %02x' $# "$*" $x
}

# Radio data as it arrives in a receive packet (0x90) from 0013A200 40000101.
rx() {
    api 90 00 13 a2 00 40 00 01 01 10 01 01 "$@"
}

# seed <target> <name> <hex pairs...>
seed() {
    target=$1
    name=$2
    shift 2
    mkdir -p "$corpus/$target"
    bin $* >"$corpus/$target/$name"
}

# tseed <target> <name> <printf format>: a text seed.
tseed() {
    mkdir -p "$corpus/$1"
    printf "$3" >"$corpus/$1/$2"
}

# --- api_frame_fuzz: setup byte, wire bytes ---------------------------------
# setup 00: interface s, whole reads; 01: interface a; 02: a status awaited;
# 0c: three bytes per read.
reply=$(framed $(withcrc 65 00 00 0a 80 08 81 00 00 11 00))
seed api_frame_fuzz noise-and-two-frames 00 01 02 ff $(api 8a 00) 33 \
    $(api 90 00 13 a2 00 40 00 01 01 10 01 01 7e 7e)
seed api_frame_fuzz frames-three-bytes-a-read 0c 01 02 ff $(api 8a 00) 33 $(api 88 01 4e 49 00)
seed api_frame_fuzz zero-length-header 00 7e 00 00 ff $(api 8a 03)
seed api_frame_fuzz transmit-statuses 02 $(api 8b 01 10 01 00 00 00) $(api 8b 02 10 01 02 21 00) \
    $(api 8b 05 10 01 03)
seed api_frame_fuzz at-answers 00 $(api 88 01 4e 49 00 57 53 00) \
    $(api 97 03 00 13 a2 00 40 00 01 01 10 01 4e 49 00 54) $(api a0 07 01 02)
seed api_frame_fuzz node-discovery 00 $(api 88 01 4e 44 00 10 01 00 13 a2 00 40 00 01 01 \
    54 55 52 42 49 4e 45 2d 31 00 ff fe 00 00 c1 05 10 1e 00 03 00 00) \
    $(api 88 01 6e 64 00 20 01 00 13 a2 00 40 a0 e0 01 41 00 ff fe 01 00 c1 05 10 1e)
seed api_frame_fuzz node-identification 00 $(api 95 00 13 a2 00 40 00 01 02 10 02 02 10 02 \
    00 13 a2 00 40 00 01 02 4e 4e 4e 4e 4e 4e 4e 4e 4e 4e 4e 4e 4e 4e 4e 4e 4e 4e 4e 4e 4e 4e \
    4e 4e 4e 4e 00 ff fe 01 01 c1 05 10 1e 00 00 00 07)
seed api_frame_fuzz inverter-reply 00 $(rx $reply)
seed api_frame_fuzz text-block 01 $(rx $(hexof DATA) 0d $(block 41 42 43))

# --- packet_decoder_fuzz: setup byte, radio data ----------------------------
# setup 00: quiet, one piece; 01: verbose; 06: three bytes a piece.
plain=$(withcrc 56 34 12 0a 91 00 03 00 00 01 02 03 04)
seed packet_decoder_fuzz one-packet 00 $(framed $plain)
seed packet_decoder_fuzz three-bytes-a-piece 06 $(framed $plain)
seed packet_decoder_fuzz doubled-escapes 00 $(framed $(withcrc 10 10 10 0a 90 10 10 00 00 10 10))
seed packet_decoder_fuzz alternate-start-and-noise 00 33 10 05 44 $(framed $plain | sed 's/^10 01/10 02/')
seed packet_decoder_fuzz short-packet 01 $(framed 01 00 00 0a 80 00 05 00)
seed packet_decoder_fuzz bad-crc 01 $(framed 56 34 12 0a 91 00 03 00 00 01 02 03 04 00 00)
seed packet_decoder_fuzz two-frames 00 $reply $(framed $plain)

# --- text_reply_fuzz: setup byte, radio data --------------------------------
# setup 00: readable printers, one piece; 01: machine form; 04: two bytes a piece.
seed text_reply_fuzz plain-lines 00 $(hexof ok) 0d 0a $(hexof one) 0d $(hexof two) 0a
seed text_reply_fuzz line-with-block 04 $(hexof DATA) 0d $(block 41 42 43) $(hexof ok) 0d 0a
seed text_reply_fuzz lf-as-length 00 $(hexof Vals) 0d $(block 00 01 02 03 04 05 06 07 08 09)
seed text_reply_fuzz wrong-check-byte 00 $(hexof DATA) 0d 03 41 42 43 41 $(hexof lost) 0d
seed text_reply_fuzz anemometer-counts 01 $(hexof C) 0d $(block 0a 00 01 00 02 00 03 00 00 00 05 00)
seed text_reply_fuzz anemometer-values 00 $(hexof V) 0d $(block 02 00 01 00 00 00 34 02 ab 07)
seed text_reply_fuzz anemometer-short 00 $(hexof C) 0d $(block 05 00 01 00 02)

# --- pcapng_reader_fuzz: setup byte, then a recording ------------------------
# setup 00: the file in one piece; 03: three bytes a piece.  The frames are the
# AT command and answer of the reader tests' small recording.
# A number as 2 or 4 hex pairs in the byte order $order (le or be).
n16() {
    if [ "$order" = be ]; then printf '%02x %02x' $(($1 >> 8 & 255)) $(($1 & 255))
    else printf '%02x %02x' $(($1 & 255)) $(($1 >> 8 & 255)); fi
}
n32() {
    if [ "$order" = be ]; then printf '%s %s' "$(n16 $(($1 >> 16)))" "$(n16 $(($1 & 65535)))"
    else printf '%s %s' "$(n16 $(($1 & 65535)))" "$(n16 $(($1 >> 16)))"; fi
}
# Hex pairs padded with 00 to a multiple of 4 bytes.
padded() {
    r="$*"
    n=$#
    while [ $((n % 4)) != 0 ]; do r="$r 00"; n=$((n + 1)); done
    printf '%s' "$r"
}
# option <code> <hex pairs of the value>
option() {
    code=$1
    shift
    printf '%s %s %s' "$(n16 $code)" "$(n16 $#)" "$(padded "$@")"
}
# pblock <type> <hex pairs of the body>: type, total length, body, total length.
pblock() {
    type=$1
    shift
    total=$(($# + 12))
    printf '%s %s %s %s' "$(n32 $type)" "$(n32 $total)" "$*" "$(n32 $total)"
}
# packet <flags> <time> <hex pairs of the data> [<option>...]
packet() {
    flags=$1
    time=$2
    shift 2
    data=$(padded $1)
    length=$(echo $1 | wc -w)
    shift
    pblock 6 $(n32 0) $(n32 0) $(n32 $time) $(n32 $length) $(n32 $length) $data \
        $(option 2 $(n32 $flags)) "$@" $(n16 0) $(n16 0)
}
recording() {
    pblock 0x0A0D0D0A $(n32 0x1A2B3C4D) $(n16 1) $(n16 0) ff ff ff ff ff ff ff ff \
        $(option 4 $(hexof tc)) $(option 1 $(hexof "device sim")) "$@" $(n16 0) $(n16 0)
    echo
    pblock 1 $(n16 147) $(n16 0) $(n32 0) $(option 9 09) $(n16 0) $(n16 0)
    echo
    packet 2 1000 "7e 00 04 08 01 4e 49 5f"
    echo
    packet 1 2000 "7e 00 05 88 01 4e 49 00 df" $(option 1 $(hexof "NI answer"))
}
order=le
little=$(recording)
seed pcapng_reader_fuzz recording 00 $little
seed pcapng_reader_fuzz three-bytes-a-piece 03 $little
# An option no block defines, and a custom block (type 0BAD: enterprise number,
# data): both skipped.
seed pcapng_reader_fuzz unknown-block-and-option 00 $(recording $(option 4660 01 02 03)) \
    $(pblock 0x00000BAD 00 00 7f ff de ad be ef)
seed pcapng_reader_fuzz cut 00 $(echo $little | cut -d' ' -f1-150)
order=be
seed pcapng_reader_fuzz big-endian 00 $(recording)

# --- coff_fuzz: a COFF file -------------------------------------------------
# file header (target 146) | optional header | one section header | 8 words
section() { # address (4 bytes LE), words (4 bytes LE), raw offset (4 bytes LE), page
    printf '2e 73 65 63 30 00 00 00 %s %s %s %s 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 %s' \
        "$1" "$1" "$2" "$3" "$4"
}
header() { # section count
    printf 'c2 00 %s %s 1c 00 00 00 92 00' "$1" "$(printf '00 %.0s' $(seq 12))"
}
optional=$(printf '00 %.0s' $(seq 28))
words=$(printf '%02x 00 ' $(seq 1 8))
seed coff_fuzz one-section $(header "01 00") $optional $(section "00 10 00 00" "08 00 00 00" \
    "5a 00 00 00" 00) $words
seed coff_fuzz two-sections $(header "02 00") $optional \
    $(section "00 10 00 00" "08 00 00 00" "82 00 00 00" 00) \
    $(section "00 12 00 00" "08 00 00 00" "92 00 00 00" 00) $words $words
seed coff_fuzz data-page-only $(header "01 00") $optional $(section "00 10 00 00" "08 00 00 00" \
    "5a 00 00 00" 01) $words

# --- setpoint_file_fuzz: a configuration file -------------------------------
tseed setpoint_file_fuzz tables 'C,2,-5,70000\nX,2,-70000,65535,\nGrid 2 7 8\nOwner, 2,\t11 , 12\r\n'
tseed setpoint_file_fuzz counts 'G,3,5\nS,1,3,4,5\nT,2,12abc,x9\nF,0,\nP,-3,1,2\nF,100000,1\n'
tseed setpoint_file_fuzz not-tables 'g,3,1,2,3\n; G,1,5\n   \t\r\nO\nO, \r\n;,2,9000,9500,\n,1,5\n'
tseed setpoint_file_fuzz backup '; backup of turbine 7\r\n\r\nO,2,1,2,\r\n   I 1 -1\r\nG,1,2400'
tseed setpoint_file_fuzz cr-only 'G,2,1,2\rO,1,5\r'
tseed setpoint_file_fuzz crlf 'O,2,1,2,\r\nG 1 -1 ; tail\r\n;,2,9000,9500,\r\n'
tseed setpoint_file_fuzz cut 'G,20,2400,2112\n'
tseed setpoint_file_fuzz nul 'G,2,1,\0002\n'
tseed setpoint_file_fuzz prompt '%% O,3,1,2,3,\nI,1,5,\n'

# --- command_line_fuzz: step program, then a script file --------------------
# Nine steps: getWord(16), getInt, getFloat, getChar, getString(16), peek,
# skip, rewind, count.
steps='\t6789:;<=>'
tseed command_line_fuzz script "${steps}stat a b\n  \t\r\n\tzb  x\nset\vretry 3\n\351\377 1\nlast line"
tseed command_line_fuzz numbers "${steps}x 1,2,3\nx 0x1F 010 x -5 12ab,7\nx .5 1e3 2x -1.25,9 1e60\n"
tseed command_line_fuzz strings "${steps}x \"a\\\\nb\" z\nx \"\\\\x41\\\\x7a\" \"\\\\q!\" \"\\\\xZZ1\" \"open ended\n"

# --- program_options_fuzz: step program, then NUL-separated arguments -------
tseed program_options_fuzz numbers "${steps}-b96\0-p2x\0-d500\0-k3\0-r2\0-t5\0stat\0a"
tseed program_options_fuzz targets "${steps}-v\0-z\0^40a1b2c3\0-vv\0-z\0bad\0-D\0sim\0inv\0time 3,4"
tseed program_options_fuzz flags "${steps}-l\0-lf\0-ia\0-b99999999999\0-\0-n\0--help"
tseed program_options_fuzz strings "${steps}-i\0zat\0\"a\0b\\\\x41\"\0tail"

# --- radio_address_fuzz: address text ---------------------------------------
tseed radio_address_fuzz full '0013a20040a1b2c3-0b0c'
tseed radio_address_fuzz upper-half '^40a0e001-2001'
tseed radio_address_fuzz separators '00:13:a2:00:40:a1:b2:c3:00:00'
tseed radio_address_fuzz lone-digits '0013a20040a1b2c3 1-0b0c'

# --- at_parameter_fuzz: one parameter ---------------------------------------
tseed at_parameter_fuzz number '300/2'
tseed at_parameter_fuzz hex-count '0x123/4'
tseed at_parameter_fuzz negative-count '5/-1'
tseed at_parameter_fuzz text '"A\\x42"'
tseed at_parameter_fuzz argument-words '"NODE\0 1"\0tail'

# --- sim_options_fuzz: option text ------------------------------------------
tseed sim_options_fuzz every-key 'seed=7,loss=0.25,loss-up=0.5,loss-down=0,corrupt=0.01,duplicate=1,txfail=0.1,hop=5,baud=115200,turbines=3,anemometer=0,silent=1,clock-offset=-3725,keylocked=1,bufcrc-fail=2,spwrite-fail=4,late=0.5,late-ms=300'
tseed sim_options_fuzz repeated 'seed=1,seed=9,'
tseed sim_options_fuzz refused 'loss=2,seed'

# --- raw_point_block_fuzz: start byte, then a block's bytes ------------------
# Power 1.5 W then 2.5 W ten seconds on; a text, a null and integers; a block
# at the last time there is; a block cut short.
seed raw_point_block_fuzz two-reals 00 00 02 00 00 00 00 00 00 f8 3f 0a 02 00 00 00 00 00 00 04 40
seed raw_point_block_fuzz every-type 00 00 03 02 6f 6b 01 00 01 01 01 03 01 ff ff ff ff ff ff ff ff ff 01
seed raw_point_block_fuzz last-time 02 00 01 02
seed raw_point_block_fuzz cut-short 00 00 01 80
