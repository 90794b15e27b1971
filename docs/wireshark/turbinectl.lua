-- turbinectl.lua: Wireshark dissector for turbinectl's recordings of its
-- radio traffic (pcapng, link type USER0 = DLT 147, one radio API frame per
-- packet).  Field names and installation: README.md beside this file; the
-- formats: docs/protocol.md and the layouts drawn in src/link and
-- src/protocol.
--
-- Written against Wireshark 4.0's Lua API (Lua 5.2); it uses the BitOp
-- library rather than Lua 5.3 operators, which every Wireshark version ships.

local band, bor, bxor, rshift, lshift = bit.band, bit.bor, bit.bxor, bit.rshift, bit.lshift

local proto = Proto("turbinectl", "turbinectl radio API frame")

-- Names -----------------------------------------------------------------------

local api_names = {
    [0x08] = "AT command",
    [0x09] = "AT command, queued",
    [0x10] = "Transmit request",
    [0x17] = "Remote AT command",
    [0x88] = "AT response",
    [0x8A] = "Modem status",
    [0x8B] = "Transmit status",
    [0x90] = "Receive packet",
    [0x95] = "Node identification",
    [0x97] = "Remote AT response",
}

local at_status_names = {
    [0] = "OK", [1] = "ERR", [2] = "InvCmd", [3] = "InvArg", [4] = "remote module not reached",
}

-- As docs/outcomes.md words them.
local delivery_names = {
    [0x00] = "delivered",
    [0x01] = "MAC ACK failure",
    [0x02] = "CCA failure (channel busy)",
    [0x15] = "invalid destination endpoint",
    [0x21] = "network ACK failure",
    [0x22] = "not joined to a network",
    [0x23] = "addressed to itself",
    [0x24] = "address not found",
    [0x25] = "route not found",
    [0x26] = "no neighbour relayed the broadcast",
    [0x2B] = "invalid binding table index",
    [0x2C] = "radio out of resources",
    [0x32] = "radio out of resources",
    [0x74] = "payload too large",
}

local discovery_names = { [0x00] = "no discovery" }

local service_names = { [10] = "application", [0xBB] = "bootloader" }
local kind_names = { [0x00] = "request", [0x80] = "reply" }

-- The request catalogue of docs/protocol.md and the bootloader requests of
-- docs/firmware.md.
local code_names = {
    [0x0108] = "read inverter information",
    [0x0221] = "set serial number",
    [0x0228] = "reset site key",
    [0x0233] = "set turbine lock",
    [0x0300] = "read inverter time",
    [0x0301] = "set inverter time",
    [0x0500] = "ping",
    [0x2001] = "read data-log information",
    [0x2300] = "read data-log record",
    [0x2700] = "read day record",
    [0x2800] = "read data counts",
    [0x3300] = "read event",
    [0x3400] = "read events",
    [0x4200] = "enable / disable turbine",
    [0x4415] = "set stall",
    [0x4416] = "set control value, field 3",
    [0x4417] = "set control value, field 1",
    [0x4418] = "set control value, field 2",
    [0x5004] = "read ics",
    [0x5812] = "setpoint table",
    [0x5820] = "setpoint table",
    [0x5822] = "setpoint table",
    [0x5823] = "setpoint table",
    [0x5824] = "setpoint table",
    [0x7002] = "set security level",
    [0x8011] = "read input ripple",
    [0x8100] = "bootloader init",
    [0x8105] = "page CRC",
    [0x8106] = "program info",
    [0x8107] = "reset",
    [0x8108] = "boot query",
    [0x8109] = "halt",
    [0x810C] = "clear application",
    [0x8201] = "buffer write",
    [0x8202] = "buffer fill",
    [0x8203] = "buffer read",
    [0x8204] = "buffer CRC",
    [0x8205] = "buffer store",
    [0x8206] = "buffer load",
}

-- Fields ----------------------------------------------------------------------

local F = {
    start = ProtoField.uint8("turbinectl.start", "Start delimiter", base.HEX),
    length = ProtoField.uint16("turbinectl.length", "Length", base.DEC),
    api_id = ProtoField.uint8("turbinectl.api_id", "API identifier", base.HEX, api_names),
    frame_id = ProtoField.uint8("turbinectl.frame_id", "Frame identifier", base.DEC),
    checksum = ProtoField.uint8("turbinectl.checksum", "Checksum", base.HEX),
    checksum_ok = ProtoField.bool("turbinectl.checksum_ok", "Checksum right"),
    noise = ProtoField.bytes("turbinectl.noise", "Bytes outside a frame"),

    dest64 = ProtoField.uint64("turbinectl.dest64", "Destination 64-bit address", base.HEX),
    dest16 = ProtoField.uint16("turbinectl.dest16", "Destination 16-bit address", base.HEX),
    src64 = ProtoField.uint64("turbinectl.src64", "Source 64-bit address", base.HEX),
    src16 = ProtoField.uint16("turbinectl.src16", "Source 16-bit address", base.HEX),
    radius = ProtoField.uint8("turbinectl.radius", "Broadcast radius", base.DEC),
    options = ProtoField.uint8("turbinectl.options", "Options", base.HEX),
    data = ProtoField.bytes("turbinectl.data", "Radio data"),

    retries = ProtoField.uint8("turbinectl.tx.retries", "Retries", base.DEC),
    delivery = ProtoField.uint8("turbinectl.tx.delivery", "Delivery status", base.HEX, delivery_names),
    discovery = ProtoField.uint8("turbinectl.tx.discovery", "Discovery status", base.HEX,
        discovery_names),
    modem_status = ProtoField.uint8("turbinectl.modem_status", "Modem status", base.HEX),

    at_command = ProtoField.string("turbinectl.at.command", "AT command"),
    at_parameter = ProtoField.bytes("turbinectl.at.parameter", "Parameter"),
    at_status = ProtoField.uint8("turbinectl.at.status", "Status", base.DEC, at_status_names),
    at_value = ProtoField.bytes("turbinectl.at.value", "Value"),

    node_addr16 = ProtoField.uint16("turbinectl.node.addr16", "Node 16-bit address", base.HEX),
    node_addr64 = ProtoField.uint64("turbinectl.node.addr64", "Node 64-bit address", base.HEX),
    node_name = ProtoField.string("turbinectl.node.name", "Node identifier"),
    node_parent = ProtoField.uint16("turbinectl.node.parent16", "Parent 16-bit address", base.HEX),
    node_device_type = ProtoField.uint8("turbinectl.node.device_type", "Device type", base.DEC),
    node_status = ProtoField.uint8("turbinectl.node.status", "Status", base.HEX),
    node_event = ProtoField.uint8("turbinectl.node.event", "Event", base.DEC),
    node_profile = ProtoField.uint16("turbinectl.node.profile", "Profile", base.HEX),
    node_manufacturer = ProtoField.uint16("turbinectl.node.manufacturer", "Manufacturer", base.HEX),
    node_type_id = ProtoField.uint32("turbinectl.node.type_id", "Device type identifier", base.HEX),

    inv_address = ProtoField.uint24("turbinectl.inv.address", "Turbine address", base.DEC),
    inv_service = ProtoField.uint8("turbinectl.inv.service", "Service", base.DEC, service_names),
    inv_seq = ProtoField.uint8("turbinectl.inv.seq", "Sequence number", base.DEC),
    inv_kind = ProtoField.uint8("turbinectl.inv.kind", "Kind", base.HEX, kind_names),
    inv_code = ProtoField.uint16("turbinectl.inv.code", "Command code", base.HEX, code_names),
    inv_security = ProtoField.uint16("turbinectl.inv.security", "Security code", base.HEX),
    inv_word = ProtoField.uint16("turbinectl.inv.word", "Payload word", base.DEC),
    inv_tail = ProtoField.uint8("turbinectl.inv.tail", "Payload byte after the last word", base.HEX),
    inv_crc = ProtoField.uint16("turbinectl.inv.crc", "CRC-16/ARC", base.HEX),
    inv_crc_computed = ProtoField.uint16("turbinectl.inv.crc_computed", "CRC-16/ARC computed",
        base.HEX),
    inv_crc_ok = ProtoField.bool("turbinectl.inv.crc_ok", "CRC right"),

    fragment = ProtoField.bytes("turbinectl.fragment", "Fragment of an inverter packet"),
    fragment_of = ProtoField.framenum("turbinectl.fragment.first", "Packet begun in frame"),

    text = ProtoField.string("turbinectl.text", "Text"),
    text_block_length = ProtoField.uint8("turbinectl.text.block_length", "Block length", base.DEC),
    text_block = ProtoField.bytes("turbinectl.text.block", "Block"),
    text_check = ProtoField.uint8("turbinectl.text.check", "Check byte", base.HEX),
    text_check_ok = ProtoField.bool("turbinectl.text.check_ok", "Check byte right"),
}
local field_list = {}
for _, f in pairs(F) do field_list[#field_list + 1] = f end
proto.fields = field_list

local E = {
    checksum = ProtoExpert.new("turbinectl.checksum_bad", "Frame checksum wrong",
        expert.group.CHECKSUM, expert.severity.WARN),
    crc = ProtoExpert.new("turbinectl.inv.crc_bad", "Inverter packet CRC wrong",
        expert.group.CHECKSUM, expert.severity.WARN),
    short = ProtoExpert.new("turbinectl.short", "Shorter than its layout",
        expert.group.MALFORMED, expert.severity.WARN),
    check = ProtoExpert.new("turbinectl.text.check_bad", "Text block check byte wrong",
        expert.group.CHECKSUM, expert.severity.WARN),
    continues = ProtoExpert.new("turbinectl.text.continues", "The block goes on in a later frame",
        expert.group.SEQUENCE, expert.severity.NOTE),
}
proto.experts = { E.checksum, E.crc, E.short, E.check, E.continues }

local f_direction = Field.new("frame.packet_flags_direction")

-- State of the first pass -----------------------------------------------------
-- An inverter packet longer than 72 bytes travels in several transmit
-- requests (or receive packets).  The pieces are shown as fragments, each
-- later piece pointing at the frame its packet began in, and the piece that
-- ends the packet decodes the whole packet put together from its pieces.
-- The first pass walks the frames in order and remembers what each held;
-- later passes (clicking around in Wireshark) read that back instead of the
-- order they are shown in.

local seen = {}     -- frame number -> { kind = "packet"|"fragment"|"text", first = n, whole = bytes }
local open = {}     -- stream (direction and peer) -> { first = n, escape = bool, bytes = ByteArray }

function proto.init()
    seen = {}
    open = {}
end

-- Helpers ---------------------------------------------------------------------

-- Adds field over [offset, offset+length) of tvb when the bytes are there;
-- otherwise marks the frame short and returns nil.
local function add_be(tree, tvb, field, offset, length, limit)
    if offset + length > limit then
        tree:add_proto_expert_info(E.short)
        return nil
    end
    return tree:add(field, tvb(offset, length))
end

-- CRC-16/ARC: polynomial 0x8005 reflected (0xA001), initial 0, no final XOR.
local function crc16_arc(bytes, count)
    local crc = 0
    for i = 0, count - 1 do
        crc = bxor(crc, bytes:get_index(i))
        for _ = 1, 8 do
            if band(crc, 1) ~= 0 then
                crc = bxor(rshift(crc, 1), 0xA001)
            else
                crc = rshift(crc, 1)
            end
        end
    end
    return crc
end

local function is_start_pair(tvb, offset, limit)
    if offset + 2 > limit or tvb(offset, 1):uint() ~= 0x10 then return false end
    local second = tvb(offset + 1, 1):uint()
    return second == 0x01 or second == 0x02
end

-- Whether 10 03 ends a frame within [offset, limit) when the piece begins
-- with `escape` (a 0x10 left over from the piece before), and the escape
-- state at the end.
local function find_end(tvb, offset, limit, escape)
    for i = offset, limit - 1 do
        local b = tvb(i, 1):uint()
        if escape then
            escape = false
            if b == 0x03 then return true, false end
        elseif b == 0x10 then
            escape = true
        end
    end
    return false, escape
end

-- Inverter packet -------------------------------------------------------------
--   10 01 (or 10 02) | packet and CRC, every 0x10 doubled | 10 03
-- The packet, little-endian:
--   0 address (3) | 3 service | 4 seq (bits 0-5) + kind (bits 6-7) | 5 code (2) |
--   7 security code (2) | 9 payload, 16-bit words | CRC-16/ARC of bytes 0 to 8+n (2)
-- Unframed as the packet decoder does: 10 10 is one 0x10, 10 with any other
-- byte drops both.

local function dissect_inverter(tvb, offset, limit, pinfo, tree)
    local hexes = {}
    local escape = false
    local i = offset + 2
    while i < limit do
        local b = tvb(i, 1):uint()
        i = i + 1
        if escape then
            escape = false
            if b == 0x10 then
                hexes[#hexes + 1] = "10"
            elseif b == 0x03 then
                break
            elseif b == 0x01 or b == 0x02 then
                hexes = {}
            end
        elseif b == 0x10 then
            escape = true
        else
            hexes[#hexes + 1] = string.format("%02x", b)
        end
    end
    local packet = ByteArray.new(table.concat(hexes, " "))

    local framed = tree:add(proto, tvb(offset, i - offset), "Inverter packet (framed)")
    local n = packet:len()
    if n == 0 then
        framed:add_proto_expert_info(E.short)
        return "inverter packet, empty"
    end
    local ptvb = packet:tvb("Inverter packet")
    local t = framed:add(proto, ptvb(), "Inverter packet")
    if n < 11 then
        t:add_proto_expert_info(E.short, "Shorter than the 11 bytes of the smallest packet")
        return "inverter packet of " .. n .. " bytes, too short"
    end
    local sk = ptvb(4, 1):uint()
    local address = ptvb(0, 3):le_uint()
    local code = ptvb(5, 2):le_uint()
    t:add_le(F.inv_address, ptvb(0, 3))
    t:add(F.inv_service, ptvb(3, 1))
    t:add(F.inv_seq, ptvb(4, 1), band(sk, 0x3F))
    t:add(F.inv_kind, ptvb(4, 1), band(sk, 0xC0))
    t:add_le(F.inv_code, ptvb(5, 2))
    t:add_le(F.inv_security, ptvb(7, 2))
    local payload_end = n - 2
    local w = 9
    while w + 2 <= payload_end do
        t:add_le(F.inv_word, ptvb(w, 2))
        w = w + 2
    end
    if w < payload_end then t:add(F.inv_tail, ptvb(w, 1)) end
    local received = ptvb(payload_end, 2):le_uint()
    local computed = crc16_arc(packet, payload_end)
    t:add_le(F.inv_crc, ptvb(payload_end, 2))
    local ok_item = t:add(F.inv_crc_ok, ptvb(payload_end, 2), computed == received)
    ok_item:set_generated()
    if computed ~= received then
        t:add(F.inv_crc_computed, ptvb(payload_end, 2), computed):set_generated()
        t:add_proto_expert_info(E.crc)
    end
    local name = code_names[code] or (band(code, 0xFF00) == 0x5800 and "setpoint table")
    return string.format("inverter %s 0x%04x%s seq %d, turbine %d%s",
        kind_names[band(sk, 0xC0)] or string.format("kind 0x%02x", band(sk, 0xC0)),
        code, name and (" " .. name) or "", band(sk, 0x3F), address,
        computed == received and "" or " [CRC wrong]")
end

-- Text (the anemometer, zb msg) ------------------------------------------------
--   line | CR or LF | [length n | n bytes | check = XOR of the n bytes]
-- A block follows only a line that begins with a capital letter.

local function dissect_text(tvb, offset, limit, tree)
    local lines = {}
    local i = offset
    while i < limit do
        local b = tvb(i, 1):uint()
        if b == 0x0D or b == 0x0A then
            i = i + 1
        else
            local line_start = i
            while i < limit do
                local c = tvb(i, 1):uint()
                if c == 0x0D or c == 0x0A then break end
                i = i + 1
            end
            local line = tvb(line_start, i - line_start)
            tree:add(F.text, line)
            lines[#lines + 1] = line:string()
            local first = tvb(line_start, 1):uint()
            if i < limit and first >= 0x41 and first <= 0x5A then
                i = i + 1  -- the line end; the byte after it is the length, even an LF
                if i < limit then
                    local length = tvb(i, 1):uint()
                    tree:add(F.text_block_length, tvb(i, 1))
                    i = i + 1
                    local taken = math.min(length, limit - i)
                    if taken > 0 then tree:add(F.text_block, tvb(i, taken)) end
                    if taken < length or i + length >= limit then
                        tree:add_proto_expert_info(E.continues)
                        return table.concat(lines, " | ")
                    end
                    local check = 0
                    for k = i, i + length - 1 do check = bxor(check, tvb(k, 1):uint()) end
                    i = i + length
                    tree:add(F.text_check, tvb(i, 1))
                    local right = tvb(i, 1):uint() == check
                    tree:add(F.text_check_ok, tvb(i, 1), right):set_generated()
                    if not right then tree:add_proto_expert_info(E.check) end
                    i = i + 1
                end
            end
        end
    end
    return table.concat(lines, " | ")
end

local function is_text_byte(b)
    return (b >= 0x20 and b <= 0x7E) or b == 0x0D or b == 0x0A or b == 0x09
end

-- The data of a transmit request or receive packet: a whole inverter packet,
-- a piece of one, or text.  `stream` names the direction and the peer, whose
-- pieces belong together.
local function dissect_data(tvb, offset, limit, pinfo, tree, stream)
    if offset >= limit then return "no data" end
    local data_item = tree:add(F.data, tvb(offset, limit - offset))
    local what = seen[pinfo.number]
    if not pinfo.visited then
        local state = open[stream]
        if is_start_pair(tvb, offset, limit) then
            local ended, escape = find_end(tvb, offset + 2, limit, false)
            if ended then
                what = { kind = "packet" }
                open[stream] = nil
            else
                what = { kind = "fragment", opens = true }
                open[stream] = { first = pinfo.number, escape = escape,
                                 bytes = tvb(offset, limit - offset):bytes() }
            end
        elseif state then
            local ended, escape = find_end(tvb, offset, limit, state.escape)
            state.bytes = state.bytes .. tvb(offset, limit - offset):bytes()
            what = { kind = "fragment", first = state.first, ends = ended }
            if ended then
                what.whole = state.bytes
                open[stream] = nil
            else
                state.escape = escape
            end
        elseif is_text_byte(tvb(offset, 1):uint()) then
            what = { kind = "text" }
        else
            what = { kind = "fragment" }
        end
        seen[pinfo.number] = what
    end
    what = what or { kind = "fragment" }

    if what.kind == "packet" then
        return dissect_inverter(tvb, offset, limit, pinfo, data_item)
    elseif what.kind == "text" then
        return "text: " .. dissect_text(tvb, offset, limit, data_item)
    end
    data_item:add(F.fragment, tvb(offset, limit - offset))
    if what.first then
        data_item:add(F.fragment_of, tvb(offset, 0), what.first):set_generated()
        if what.whole then
            local whole = what.whole:tvb("Inverter packet put together")
            return dissect_inverter(whole, 0, whole:len(), pinfo, data_item) ..
                string.format(" (pieces from frame %d)", what.first)
        end
        return string.format("inverter packet fragment (begun in frame %d%s)", what.first,
            what.ends and ", ends here" or "")
    end
    if what.opens then return "inverter packet fragment (first piece)" end
    return "data fragment"
end

-- Node record -----------------------------------------------------------------
-- The same fields close an ND answer and a node identification:
--   name ... 00 | parent (2) | device type (1) | status or event (1) | profile (2) |
--   manufacturer (2) | [device type identifier (4)]

local function dissect_node_tail(tvb, offset, limit, tree, status_field)
    local name_end = offset
    while name_end < limit and tvb(name_end, 1):uint() ~= 0 do name_end = name_end + 1 end
    if name_end >= limit then
        tree:add_proto_expert_info(E.short, "The node identifier has no terminating 0")
        return ""
    end
    tree:add(F.node_name, tvb(offset, name_end - offset + 1), tvb(offset, name_end - offset):string())
    local name = tvb(offset, name_end - offset):string()
    local o = name_end + 1
    if not add_be(tree, tvb, F.node_parent, o, 2, limit) then return name end
    if not add_be(tree, tvb, F.node_device_type, o + 2, 1, limit) then return name end
    if not add_be(tree, tvb, status_field, o + 3, 1, limit) then return name end
    if not add_be(tree, tvb, F.node_profile, o + 4, 2, limit) then return name end
    if not add_be(tree, tvb, F.node_manufacturer, o + 6, 2, limit) then return name end
    if o + 12 <= limit then tree:add(F.node_type_id, tvb(o + 8, 4)) end
    return name
end

-- AT answer from the command letters on: command (2) | status (1) | value.
-- An ND answer's value is a node:
--   16-bit address (2) | 64-bit address (8) | node record
local function dissect_at_answer(tvb, offset, limit, tree)
    if not add_be(tree, tvb, F.at_command, offset, 2, limit) then return "" end
    local command = tvb(offset, 2):string()
    if not add_be(tree, tvb, F.at_status, offset + 2, 1, limit) then return command end
    local status = tvb(offset + 2, 1):uint()
    local text = command .. " " .. (at_status_names[status] or string.format("status %d", status))
    local v = offset + 3
    if v >= limit then return text end
    local value = tree:add(F.at_value, tvb(v, limit - v))
    if command:upper() == "ND" and status == 0 and v + 10 <= limit then
        value:add(F.node_addr16, tvb(v, 2))
        value:add(F.node_addr64, tvb(v + 2, 8))
        local name = dissect_node_tail(tvb, v + 10, limit, value, F.node_status)
        text = text .. " '" .. name .. "'"
    elseif command:upper() == "NI" then
        local name_end = v
        while name_end < limit and tvb(name_end, 1):uint() ~= 0 do name_end = name_end + 1 end
        text = text .. " '" .. tvb(v, name_end - v):string() .. "'"
    end
    return text
end

-- Frames ----------------------------------------------------------------------

local function dest_text(tvb, offset)
    return tostring(tvb(offset, 8):bytes()):lower()
end

-- One API frame at offset; returns the offset after it and the info text.
--   7E | length L (2, big-endian) | frame data: API identifier first (L) | checksum
-- checksum = 0xFF - (sum of the frame data & 0xFF).  The radio module's
-- fields are big-endian; the inverter packet inside the data is not.
local function dissect_frame(tvb, offset, pinfo, root, direction)
    local available = tvb:len() - offset
    local length = available >= 3 and tvb(offset + 1, 2):uint() or 0
    local whole = 4 + length
    local taken = math.min(whole, available)
    local tree = root:add(proto, tvb(offset, taken))
    tree:add(F.start, tvb(offset, 1))
    if available < 3 then
        tree:add_proto_expert_info(E.short, "The frame ends inside its length")
        return offset + available, "cut frame"
    end
    tree:add(F.length, tvb(offset + 1, 2))
    if length == 0 then
        tree:add_proto_expert_info(E.short, "A frame without data")
        return offset + 3, "empty frame"
    end
    local d = offset + 3                         -- the API identifier
    local limit = math.min(d + length, tvb:len())  -- the end of the frame data present
    if d >= tvb:len() then
        tree:add_proto_expert_info(E.short, "The frame ends inside its length")
        return tvb:len(), "cut frame"
    end

    local api = tvb(d, 1):uint()
    tree:add(F.api_id, tvb(d, 1))
    local name = api_names[api] or string.format("API 0x%02x", api)
    tree:set_text(string.format("turbinectl radio API frame, %s", name))
    local info

    if api == 0x10 then
        --   10 | frame id | dest 64 (8) | dest 16 (2) | radius | options | data
        add_be(tree, tvb, F.frame_id, d + 1, 1, limit)
        if add_be(tree, tvb, F.dest64, d + 2, 8, limit) then
            add_be(tree, tvb, F.dest16, d + 10, 2, limit)
            add_be(tree, tvb, F.radius, d + 12, 1, limit)
            add_be(tree, tvb, F.options, d + 13, 1, limit)
            local text = dissect_data(tvb, d + 14, limit, pinfo, tree, "out " .. dest_text(tvb, d + 2))
            info = string.format("%s %d to %s: %s", name, tvb(d + 1, 1):uint(),
                dest_text(tvb, d + 2), text)
        end
    elseif api == 0x8B then
        --   8B | frame id | dest 16 (2) | retries | delivery status | discovery status
        add_be(tree, tvb, F.frame_id, d + 1, 1, limit)
        add_be(tree, tvb, F.dest16, d + 2, 2, limit)
        add_be(tree, tvb, F.retries, d + 4, 1, limit)
        if add_be(tree, tvb, F.delivery, d + 5, 1, limit) then
            local status = tvb(d + 5, 1):uint()
            info = string.format("%s %d: %s", name, tvb(d + 1, 1):uint(),
                delivery_names[status] or string.format("unknown delivery status 0x%02x", status))
        end
        add_be(tree, tvb, F.discovery, d + 6, 1, limit)
    elseif api == 0x90 then
        --   90 | source 64 (8) | source 16 (2) | options | data
        if add_be(tree, tvb, F.src64, d + 1, 8, limit) then
            add_be(tree, tvb, F.src16, d + 9, 2, limit)
            add_be(tree, tvb, F.options, d + 11, 1, limit)
            local text = dissect_data(tvb, d + 12, limit, pinfo, tree, "in " .. dest_text(tvb, d + 1))
            info = string.format("%s from %s: %s", name, dest_text(tvb, d + 1), text)
        end
    elseif api == 0x08 or api == 0x09 then
        --   08 | frame id | command (2) | parameter
        add_be(tree, tvb, F.frame_id, d + 1, 1, limit)
        if add_be(tree, tvb, F.at_command, d + 2, 2, limit) then
            if d + 4 < limit then tree:add(F.at_parameter, tvb(d + 4, limit - d - 4)) end
            info = string.format("%s %s", name, tvb(d + 2, 2):string())
        end
    elseif api == 0x88 then
        --   88 | frame id | command (2) | status | value
        add_be(tree, tvb, F.frame_id, d + 1, 1, limit)
        info = name .. " " .. dissect_at_answer(tvb, d + 2, limit, tree)
    elseif api == 0x17 then
        --   17 | frame id | dest 64 (8) | dest 16 (2) | options | command (2) | parameter
        add_be(tree, tvb, F.frame_id, d + 1, 1, limit)
        if add_be(tree, tvb, F.dest64, d + 2, 8, limit) then
            add_be(tree, tvb, F.dest16, d + 10, 2, limit)
            add_be(tree, tvb, F.options, d + 12, 1, limit)
            if add_be(tree, tvb, F.at_command, d + 13, 2, limit) then
                if d + 15 < limit then tree:add(F.at_parameter, tvb(d + 15, limit - d - 15)) end
                info = string.format("%s %s to %s", name, tvb(d + 13, 2):string(),
                    dest_text(tvb, d + 2))
            end
        end
    elseif api == 0x97 then
        --   97 | frame id | source 64 (8) | source 16 (2) | command (2) | status | value
        add_be(tree, tvb, F.frame_id, d + 1, 1, limit)
        if add_be(tree, tvb, F.src64, d + 2, 8, limit) then
            add_be(tree, tvb, F.src16, d + 10, 2, limit)
            info = string.format("%s from %s: %s", name, dest_text(tvb, d + 2),
                dissect_at_answer(tvb, d + 12, limit, tree))
        end
    elseif api == 0x95 then
        --   95 | source 64 (8) | source 16 (2) | options | remote 16 (2) | remote 64 (8) | node record
        if add_be(tree, tvb, F.src64, d + 1, 8, limit) and
            add_be(tree, tvb, F.src16, d + 9, 2, limit) and
            add_be(tree, tvb, F.options, d + 11, 1, limit) and
            add_be(tree, tvb, F.node_addr16, d + 12, 2, limit) and
            add_be(tree, tvb, F.node_addr64, d + 14, 8, limit) then
            local node = dissect_node_tail(tvb, d + 22, limit, tree, F.node_event)
            info = string.format("%s '%s' (%s)", name, node, dest_text(tvb, d + 14))
        end
    elseif api == 0x8A then
        --   8A | status
        if add_be(tree, tvb, F.modem_status, d + 1, 1, limit) then
            info = string.format("%s 0x%02x", name, tvb(d + 1, 1):uint())
        end
    elseif d + 1 < limit then
        tree:add(F.data, tvb(d + 1, limit - d - 1))
    end

    if whole > available then
        tree:add_proto_expert_info(E.short, "The recording holds only part of the frame")
        return tvb:len(), (info or name) .. " [cut]"
    end
    local sum = 0
    for i = d, d + length - 1 do sum = sum + tvb(i, 1):uint() end
    local checksum = tvb(d + length, 1):uint()
    tree:add(F.checksum, tvb(d + length, 1))
    local right = band(sum + checksum, 0xFF) == 0xFF
    tree:add(F.checksum_ok, tvb(d + length, 1), right):set_generated()
    if not right then tree:add_proto_expert_info(E.checksum) end
    return offset + whole, (info or name) .. (right and "" or " [checksum wrong]")
end

function proto.dissector(tvb, pinfo, root)
    pinfo.cols.protocol = "turbinectl"
    local direction = f_direction()
    local arrow = ""
    if direction then
        local value = direction.value
        if value == 1 then arrow = "in  " elseif value == 2 then arrow = "out " end
    end
    local infos = {}
    local offset = 0
    while offset < tvb:len() do
        if tvb(offset, 1):uint() == 0x7E then
            local text
            offset, text = dissect_frame(tvb, offset, pinfo, root, direction)
            infos[#infos + 1] = text
        else
            local start = offset
            while offset < tvb:len() and tvb(offset, 1):uint() ~= 0x7E do offset = offset + 1 end
            root:add(F.noise, tvb(start, offset - start))
            infos[#infos + 1] = "noise"
        end
    end
    pinfo.cols.info = arrow .. table.concat(infos, "; ")
    return tvb:len()
end

local encapsulations = wtap_encaps or wtap
DissectorTable.get("wtap_encap"):add(encapsulations.USER0, proto)
