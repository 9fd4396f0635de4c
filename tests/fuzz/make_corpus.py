#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets below into tests/fuzz/corpus/<target>/.

Each seed is a small, valid input in the format its target's header describes, so that
the fuzzer starts from the cases the door meets. Run it again after changing a format.
"""
import pathlib
import struct

CORPUS = pathlib.Path(__file__).resolve().parent / "corpus"


def write(target, name, data):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(bytes(data))


# --- key_input: settings, then calls and the events the waits play -------------------

def settings(flags=0, minutes=0xB4, hour=10, minute=20):
    # Time bytes below 80h are taken modulo 6; from 80h up as they are.
    return bytes([flags, minutes, hour, minute])


def get_key():
    return b"\x00"


def line_input(max_length, hebrew=False, capitalise=False, digits=False):
    return bytes([1 | hebrew << 2 | capitalise << 3 | digits << 4, max_length])


def lines_out(count):
    return bytes([2, count])


def paging(page_length):
    # The page length is a multiple of 3 in the flags' top bits.
    return (page_length // 3) << 5


def typed(kind, text):
    # At most 32 bytes to an event, the count less one in the top five bits.
    out = b""
    for i in range(0, len(text), 32):
        piece = text[i:i + 32]
        out += bytes([kind | (len(piece) - 1) << 3]) + piece
    return out


def caller(text):
    return typed(0, text)


def sysop(text):
    return typed(1, text)


# Indexes into the target's table of extended keys.
F2, F6, UP, LEFT, RIGHT, DOWN, ALT_H, ALT_L, ALT_X, ALT_C = 1, 5, 11, 13, 14, 16, 20, 21, 22, 23


def extended(index):
    return bytes([2, index])


def minutes_pass(n):
    return bytes([3 | 1 << 3, n])


def seconds_pass(n):
    return bytes([3, n])


def carrier_goes_after(transmits):
    return bytes([4 | transmits << 3])


write("key_input", "caller_cursor_keys",
      settings() + get_key() + caller(b"\x1b[A") + get_key() + caller(b"\x1b[b") +
      get_key() + caller(b"\x1bx") + get_key() + get_key() + caller(b"\x1b[Dq"))
write("key_input", "line_input_modes",
      settings() + line_input(20, hebrew=True) + sysop(b"\tshalom\x08\x08\r") +
      line_input(30, capitalise=True) + caller(b"mAIN sTREET\x08\x08t\r") +
      line_input(3, digits=True) + caller(b"1a2b34\r") + line_input(0) + caller(b"abc\r"))
write("key_input", "hot_keys",
      settings() + get_key() + extended(F2) + extended(F6) + extended(UP) + extended(DOWN) +
      extended(LEFT) + get_key() + extended(ALT_X) + line_input(10) + sysop(b"ab") + extended(RIGHT) +
      sysop(b"\r") + get_key() + extended(ALT_H))
write("key_input", "time_runs_out",
      settings(minutes=3, hour=10, minute=58) + line_input(10) + minutes_pass(1) + caller(b"a") +
      minutes_pass(1) + seconds_pass(30) + minutes_pass(1) + line_input(10) + minutes_pass(3))
write("key_input", "carrier_lost",
      settings() + line_input(40) + caller(b"abc") + carrier_goes_after(2) + sysop(b"\r") +
      get_key() + bytes([4]))
write("key_input", "paging_prompt",
      settings(flags=paging(6)) + lines_out(8) + caller(b"x") + caller(b"y") + lines_out(13) + caller(b"\r") +
      caller(b"s") + lines_out(20) + line_input(5) + minutes_pass(2) + caller(b"\r"))
write("key_input", "sysop_chat",
      settings() + get_key() + extended(ALT_C) + sysop(b"Hello there\r") + caller(b"hi\x08i!\r") +
      sysop(b"\t") + sysop(b"as the caller\x19\t\x1b") + caller(b"x") + get_key() + extended(ALT_L))
write("key_input", "local_login",
      settings(flags=1 | 4) + line_input(8, capitalise=True) + sysop(b"ann smith\r") + get_key() +
      bytes([5]) + b"xy")

# --- telnet_filter: started flag, piece seed, the bytes received -------------------------

IAC, SB, SE, NOP = 255, 250, 240, 241
WILL, WONT, DO, DONT = 251, 252, 253, 254
BINARY, ECHO, SGA, TTYPE, NAWS, LINEMODE = 0, 1, 3, 24, 31, 34


def cmd(*codes):
    return bytes(codes)


write("telnet_filter", "client_opening",
      b"\x01" + struct.pack("<H", 7) +
      cmd(IAC, DO, ECHO, IAC, DO, SGA, IAC, WILL, SGA, IAC, WILL, BINARY, IAC, DO, BINARY,
          IAC, WILL, TTYPE, IAC, WILL, NAWS, IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE) + b"hello\r\n")
write("telnet_filter", "data_escapes",
      b"\x01" + struct.pack("<H", 1234) + b"a" + cmd(IAC, IAC) + b"b\r\x00c\r\nd\r" + cmd(IAC, NOP) +
      b"\n\r\re")
write("telnet_filter", "refusals",
      b"\x01" + struct.pack("<H", 99) +
      cmd(IAC, DONT, ECHO, IAC, WONT, BINARY, IAC, DO, LINEMODE, IAC, DO, ECHO, IAC, DO, ECHO,
          IAC, SB, TTYPE, 0, IAC, IAC, 1, IAC, NOP) + b"x")
write("telnet_filter", "unstarted_subnegotiation",
      b"\x00" + struct.pack("<H", 3) + cmd(IAC, SB, TTYPE, 0) + b"ANSI" + cmd(IAC, SE, IAC, WILL, ECHO) + b"ok")

# --- key_decoder: bytes, FFh escapes library keys and the escape delay -------------------

FLUSH = b"\xff\xfe"


def library(index):
    return bytes([0xFF, index])


write("key_decoder", "cursor_keys", b"\x1b[A\x1b[B\x1b[C\x1b[D\x1bOA\x1b[1;5C\x1b[H\x1b[F\x1b[5^")
write("key_decoder", "function_keys",
      b"\x1bOP\x1bOS\x1b[15~\x1b[17~\x1b[21~\x1b[[A\x1b[[E\x1b[11~\x1b[3~")
write("key_decoder", "alt_and_lone_escape", b"\x1bx\x1b" + FLUSH + b"ab\x7f\x00\x1b\x1bq\xe1" + FLUSH + b"\x1bO" + FLUSH)
write("key_decoder", "utf8", "é░ü".encode() + b"\xc3A\xf0\x9f\x98\x80\xe2\x96" + FLUSH)
write("key_decoder", "library_keys",
      library(0) + library(3) + library(22) + library(24) + library(40) + b"\xff\xfd" +
      b"\xff\x80" + struct.pack("<H", 0x123) + b"\x1b[" + library(1))

# --- drop_files: flags, then files as id, length and bytes --------------------------------


def text(record, offset, value):
    record[offset] = len(value)
    record[offset + 1:offset + 1 + len(value)] = value


def word(record, offset, value):
    record[offset:offset + 2] = struct.pack("<H", value)


def exit_info(name, baud, time_left=45, city=b"Dunmore", handle=b""):
    r = bytearray(2363)
    word(r, 0, baud)
    text(r, 241, name)
    text(r, 277, city)
    text(r, 507, handle)
    r[675] = 0x08  # ANSI
    word(r, 721, 12)  # minutes used
    word(r, 1293, time_left)
    return r


def config(sysop_name=b"Sam Keeper", log=b"@BLOG*N.TXT", log_text=b"DOOR"):
    r = bytearray(6331)
    text(r, 1258, log_text)
    text(r, 1374, sysop_name)
    text(r, 1410, log)
    return r


def modem(port):
    r = bytearray(1159)
    r[0] = port
    return r


def user_on(name, line, baud=2400, status=0, attribute=0, description=b""):
    r = bytearray(214)
    text(r, 0, name)
    r[72] = line
    word(r, 73, baud)
    r[101] = status
    r[102] = attribute
    text(r, 103, description)
    return r


def file(kind, data, lower=False, number=None):
    head = bytes([kind | (0x80 if lower else 0)])
    if number is not None:
        head += bytes([number])
    return head + struct.pack("<H", len(data)) + bytes(data)


EXITINFO, CONFIG, MODEM, USERON, USERDOES, DIRECTORY = 0, 1, 2, 3, 4, 5

write("drop_files", "remote_caller",
      b"\x00" + file(EXITINFO, exit_info(b"Ann Walker", 9600)) + file(CONFIG, config()) +
      file(MODEM, modem(2)) +
      file(USERON, user_on(b"Other One", 1) + user_on(b"Ann Walker", 4, 9600) +
           user_on(b"Hidden Hal", 5, attribute=1) + user_on(b"Quiet Quin", 6, status=3, attribute=8)) +
      file(USERDOES, b"Reading the news\r\n", number=1))
write("drop_files", "local_caller_lower_case_names",
      b"\x07" + file(EXITINFO, exit_info(b"Sam Keeper", 0), lower=True) + file(CONFIG, config(), lower=True) +
      file(USERON, user_on(b"Sam Keeper", 2, 0, status=255, description=b"Keeping the board") +
           user_on(b"Nobody", 0) + user_on(b"", 3), lower=True) +
      file(USERDOES, b"Taking a break\x1a", lower=True, number=2))
write("drop_files", "short_exitinfo", b"\x00" + file(EXITINFO, exit_info(b"Ann Walker", 2400)[:100]))
write("drop_files", "partial_useron_record",
      b"\x01" + file(EXITINFO, exit_info(b"Zed Handle", 2400, handle=b"Zed")) + file(CONFIG, config()) +
      file(MODEM, modem(1)) + file(USERON, user_on(b"Zed", 9) + user_on(b"Cut Short", 7)[:100]) +
      file(USERDOES, b"x" * 300, number=9))
write("drop_files", "config_is_a_directory",
      b"\x00" + file(EXITINFO, exit_info(b"Ann Walker", 9600)) + file(DIRECTORY, b"", number=1) +
      file(MODEM, modem(1)))


# --- chat: settings, then the events the chat's waits play ------------------------------

def chat_settings(flags=0, minutes=0xB4, hour=10, minute=20, name_length=9):
    # Flags: bit 0 local, 1 AVATAR, 2 ANSI and AVATAR, 4 paging on (page length in the
    # time byte's low five bits), 5 the chat called without the hot key.
    return bytes([flags, minutes, hour, minute, name_length])


# Bytes from either side and extended keys are the same events as key_input's: caller(),
# sysop() and extended() above, the last with the chat target's own table.
C_F6, C_DOWN, C_LEFT, C_ALT_C, C_ALT_X = 5, 10, 11, 17, 18


def chat_words(eighths, gap, from_caller=False):
    # 8 x (eighths + 1) letters with a space after every `gap`.
    return bytes([5 | (eighths | (16 if from_caller else 0)) << 3, gap])


write("chat", "both_sides_typing",
      chat_settings() + sysop(b"Hello, how can I help?") + caller(b"My upload stopped") +
      sysop(b"\rLet me look\b\b\b\bsee") + caller(b"\x19gone\rok") + bytes([6]) + b"xy")
write("chat", "wrap_and_scroll",
      chat_settings() + chat_words(15, 5) * 4 + chat_words(15, 6, from_caller=True) * 4 +
      sysop(b"\r" * 8) + caller(b"\b" * 10))
write("chat", "full_row_and_backspace",
      chat_settings() + sysop(b"x" * 78 + b"\b\bZZ") + caller(b"y" * 77 + b" \r\b"))
write("chat", "tab_as_caller",
      chat_settings() + sysop(b"\tas the caller\x1b still\tback") + caller(b"\x1b\x1b"))
write("chat", "clear_and_redraw",
      chat_settings() + sysop(b"one\rtwo\x12") + caller(b"three\x17four\x12") +
      sysop(b"\x17\x19five"))
write("chat", "long_sysop_name", chat_settings(name_length=200) + sysop(b"a name too long"))
write("chat", "avatar_local", chat_settings(flags=1 | 2) + sysop(b"local\x16\x01\x19 avatar"))
write("chat", "paging_left_on",
      chat_settings(flags=16, minutes=0x83) + chat_words(15, 7) * 3 + sysop(b"\r" * 12))
write("chat", "hot_keys_inside",
      chat_settings() + extended(C_F6) + extended(C_ALT_C) + extended(C_LEFT) +
      sysop(b"x") + extended(C_DOWN) + extended(C_ALT_X))
write("chat", "time_runs_out",
      chat_settings(minutes=3) + sysop(b"hurry") + bytes([3 | 8, 1]) + caller(b"ok") +
      bytes([3 | 8, 1]) + bytes([3 | 8, 1]))
write("chat", "carrier_lost", chat_settings() + bytes([4 | 6 << 3]) + sysop(b"typing on and on"))
write("chat", "without_the_hot_key",
      chat_settings(flags=32) + chat_words(15, 4) * 2 + caller(b"\x17again\r\b\b") + sysop(b"\x19"))

# --- log_name: flags, line, caller's name, sysop's name, CONFIG.RA text, the template ----


def field(text):
    return bytes([len(text)]) + text


def log_name(flags, line, name, sysop_name, log_text, template):
    return bytes([flags, line]) + field(name) + field(sysop_name) + field(log_text) + template


write("log_name", "every_code",
      log_name(1, 7, b"Ann Smith", b"Marta Quill", b"Main", b"LOGS\\@N-@F-@L-@S-@B-@1-@2-@3-@4-@5-*N.LOG"))
write("log_name", "plain_and_unknown", log_name(0, 12, b"Bo", b"Sy", b"", b"RA*N.LOG@Z@@**x*"))
write("log_name", "hostile_name",
      log_name(2, 3, b"..\\..\\etc/pass\x00wd", b"Sys", b"t", b"LOG\\@N\\@F@L.TXT"))
write("log_name", "dots_from_two_codes", log_name(0, 1, b". .", b"S", b"", b"LOGS\\@F@L\\X"))

# --- command_line: a mode byte, then parameters separated by NUL -------------------------

write("command_line", "every_option", b"\x00" + b"\x00".join(
    [b"/NOLOCAL", b"/hid", b"/On", b"/NOSHOW", b"/MSG", b"/DIST"]))
write("command_line", "on_and_off", b"\x00/ON\x00/OFF")
write("command_line", "twice_and_empty", b"\x00/MSG\x00\x00/MSG")
write("command_line", "past_seven", b"\x00" + b"\x00" * 7 + b"/bogus")
write("command_line", "near_misses", b"\x01\x00X\x00\x00 \x00S\x00\x00")

# --- field_editor: x, y, length, start, mode, fill, initial text, keys --------------------


def edit(x, y, length, start, mode, initial, keys, fill=176):
    return bytes([x - 1, y - 1, length, start, mode, fill]) + field(initial) + keys


LEFT_KEY, RIGHT_KEY, HOME_KEY, END_KEY, DEL_KEY, INS_KEY = b"\x00\x4b", b"\x00\x4d", b"\x00\x47", b"\x00\x4f", b"\x00\x53", b"\x00\x52"
CTRL_LEFT, CTRL_RIGHT, F1_KEY = b"\x00\x73", b"\x00\x74", b"\x00\x3b"

write("field_editor", "file_name_prompt",
      edit(2, 12, 78, 1, 1 | 8, b"", b"c:\\art\\logo.ans" + LEFT_KEY * 3 + DEL_KEY + b"\x08x\r"))
write("field_editor", "security_box", edit(38, 13, 5, 4, 4 | 8, b"100", b"\x08\x08a5z0\r"))
write("field_editor", "overwrite_and_words",
      edit(10, 5, 20, 1, 3, b"hello big world", CTRL_RIGHT * 2 + b"XY" + CTRL_LEFT + INS_KEY + b"q" + END_KEY + b"!\r"))
write("field_editor", "past_the_edge", edit(75, 25, 30, 40, 2 | 8, b"LONGER THAN THE FIELD IS", HOME_KEY + b"abc" * 12 + b"\r"))
write("field_editor", "escape_and_exit_key", edit(1, 1, 10, 2, 16 | 8, b"keep", b"zz" + F1_KEY + b"\x1b"))

# --- online_messages: flags, own line, USERON.BBS, NODE files, the caller's keys --------


def user_on(name, line, baud=2400, status=0, attribute=0, description=b""):
    record = bytearray(214)
    record[0] = len(name)
    record[1:1 + len(name)] = name
    record[72] = line
    record[73:75] = struct.pack("<H", baud)
    record[101] = status
    record[102] = attribute
    record[103] = len(description)
    record[104:104 + len(description)] = description
    return bytes(record)


def online(flags, own_line, records, nodes, keys):
    out = bytes([flags, own_line]) + struct.pack("<H", len(records)) + records + bytes([len(nodes)])
    for line, content in nodes:
        out += bytes([line, len(content)]) + content
    return out + keys


THREE = (user_on(b"Ada Brook", 1) + user_on(b"Ann Smith", 2) + user_on(b"Cy Vale", 3, attribute=8) +
         user_on(b"Hid Den", 4, attribute=1) + user_on(b"Lo Cal", 5, baud=0))
write("online_messages", "three_lines", online(0, 2, THREE, [], b"1\rHello Ada\r"))
write("online_messages", "old_node_files",
      online(1, 2, THREE, [(1, b"old block\r\n\x1a" + b"\x1a" * 3), (3, b"x" * 200 + b"\x1a")], b"3\rto Cy\r"))
write("online_messages", "refusals", online(8 | 4, 2, THREE, [], b"2\r9\r0\r"))
write("online_messages", "short_record", online(2, 9, user_on(b"Ed", 7)[:150], [(7, b"")], b"7\rhi\r"))
write("online_messages", "same_line_twice",
      online(0, 1, user_on(b"Ed", 6) + user_on(b"Flo", 6, status=10) + user_on(b"", 8), [(6, b"\x1a")],
             b"6\r" + b"m" * 90 + b"\r"))

# --- file_display: flags, time left, the file, events ------------------------------------


def show_file(flags, minutes, content, events):
    return bytes([flags, minutes]) + struct.pack("<H", len(content)) + content + events


def answer(key_index):
    # Event kinds 5-7 answer a prompt: Enter, Y, y, N, n, P, p, space.
    return bytes([5 | key_index << 3])


ART = b"".join(b"\x1b[1;3%dmLine %02d \xdb\xb2\xb1\xb0\x1b[0m\r\n" % (i % 8, i) for i in range(45))
SAUCE = b"\x1aSAUCE00" + b"Title".ljust(35) + b"Author".ljust(20) + b"Group".ljust(20) + b"20260101" + bytes(40)
write("file_display", "pages_of_art", show_file(0, 30, ART, answer(0) + answer(1) + answer(0)))
write("file_display", "stop_at_more", show_file(0, 30, ART, answer(7) + caller(b"s")))
write("file_display", "pause_and_go_on", show_file(0, 30, ART[:600], sysop(b"p") + answer(7) + answer(0)))
write("file_display", "sauce_record", show_file(0, 30, ART[:300] + SAUCE, answer(0)))
write("file_display", "avatar_and_hot_keys", show_file(1, 30, ART, extended(1) + extended(7) + answer(0) + answer(0)))
write("file_display", "local_with_clear", show_file(2, 30, b"\x1b[2J\x0cpage\r\n" * 30, answer(0) * 3))
write("file_display", "time_runs_out", show_file(0, 1, ART, bytes([3, 2]) + answer(0)))
write("file_display", "carrier_goes", show_file(0, 30, ART, bytes([4 | 3 << 3]) + answer(0)))
# Rows of 80 and moves to the last columns, to a caller's terminal that holds its cursor at
# column 80 (flag 8), in UTF-8 (flag 16).
WIDE_ART = b"".join(b"\x1b[%d;75H\x1b[3%dmend\x1b[2C\xdb\xb2%s\r\n\x1b[2J" % (i % 20 + 1, i % 8, b"\xcd" * 80) for i in range(12))
write("file_display", "wide_rows_held_cursor", show_file(8, 30, WIDE_ART, answer(0) * 3))
write("file_display", "wide_rows_held_cursor_utf8", show_file(24, 30, WIDE_ART, answer(0) * 3))


# --- caller_input: answers asked for and the wait's end, a piece seed, the bytes -------

def caller_input(answers, wait_ends=False, seed=0):
    return bytes([answers | wait_ends << 2]) + struct.pack("<H", seed)


write("caller_input", "answers_whole", caller_input(3, seed=1) + b"\x1b[5;12R\x1b[1;2R\x1b[1;80R")
write("caller_input", "answers_among_keys",
      caller_input(3, seed=7) + b"a\x1b[5;12Rb\x1b[A\x1b[1;3R\x1b\x1b[2;1Rc")
write("caller_input", "cut_then_late", caller_input(3, wait_ends=True, seed=2) + b"\x1b[1;1R\x1b[1\x1b[2;1Rk")
write("caller_input", "garbage",
      caller_input(3, seed=265) + b"\x1b[?1;2c\x1b[;R\x1b[99999999;1R\x1b[1;2R")
write("caller_input", "utf8_keys",
      caller_input(0, seed=3) + "Café Müller ╔═╗ 😀 ".encode() +
      b"\xc0\xaf\xed\xa0\x80\xf4\x90\x80\x80\xe2\x95")
write("caller_input", "telnet_like", caller_input(1, seed=4) + b"\x1b[24;80R\r\n\x7f\x08")
