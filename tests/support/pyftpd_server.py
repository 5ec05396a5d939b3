#!/usr/bin/python3
# A pyftpdlib server for the FTP tests: anonymous, read-only, on a free
# loopback port that it prints as "PORT <n>" once it listens.
#   --root DIR         the anonymous root
#   --cert F --key F   offer explicit TLS (AUTH TLS)
#   --names F          NLST answers with the lines of file F (names a real
#                      file system cannot hold)
#   --listing F        LIST answers with the bytes of file F
#   --list-reply LINE  LIST is answered with LINE alone ("550 No files found")
#   --nlst-reply LINE  NLST is answered with LINE alone
#   --refuse-list-a C  LIST with options ("LIST -a") is refused: C 500 says
#                      the option is unknown, C 550 takes it for a path
#                      (one that is not there); plain LIST is as ever
#   --list-hides-dots  LIST leaves out names that begin with "." (as ls
#                      does); NLST still gives them
#   --nlst-hides-dots  NLST leaves them out as well
#   --list-limit N     LIST and NLST give at most N names of a folder and,
#                      where they left some out, end as Pure-FTPd does:
#                      "226-Options: -a -l", "226 Output truncated to N matches"
#   --opts-utf8-reply LINE  the whole answer to "OPTS UTF8 ON" (FEAT still
#                      lists UTF8, and names stay UTF-8)
#   --throttle N       data channels move at most N bytes a second
#   --writable         anonymous may change the tree
#   --ignore-rest      REST is answered 350 and then ignored
#   --fs fold-case     names in any letter case are one name (as on NTFS),
#                      and the greeting is the one of Microsoft's server
#   --fs nfc           names are stored in Unicode NFC (accents composed)
#   --raw-names        names that are no UTF-8 go out and come in as the
#                      bytes the disk holds (not as "?")
#   --greeting TEXT    the greeting's text (after "220 ")
#   --syst LINE        the whole answer to SYST ("215 Windows_NT", "502 No.")
#   --refuse-bare-nlst NLST without an argument is refused (500), as
#                      Twisted's server refuses it; "NLST ." is as ever
#   --hold-until-data  after PASV, every command waits until the data
#                      connection comes (as Twisted's server holds them)
import argparse
import os
import sys
import unicodedata

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler, DTPHandler
from pyftpdlib.servers import FTPServer

parser = argparse.ArgumentParser()
parser.add_argument("--root", required=True)
parser.add_argument("--cert")
parser.add_argument("--key")
parser.add_argument("--names")
parser.add_argument("--listing")
parser.add_argument("--list-reply")
parser.add_argument("--nlst-reply")
parser.add_argument("--refuse-list-a", type=int, choices=[500, 550])
parser.add_argument("--list-hides-dots", action="store_true")
parser.add_argument("--nlst-hides-dots", action="store_true")
parser.add_argument("--list-limit", type=int, default=0)
parser.add_argument("--opts-utf8-reply")
parser.add_argument("--throttle", type=int, default=0)
parser.add_argument("--writable", action="store_true")
parser.add_argument("--ignore-rest", action="store_true")
parser.add_argument("--fs", choices=["fold-case", "nfc"])
parser.add_argument("--raw-names", action="store_true")
parser.add_argument("--greeting")
parser.add_argument("--syst")
parser.add_argument("--hold-until-data", action="store_true")
parser.add_argument("--refuse-bare-nlst", action="store_true")
args = parser.parse_args()

base = FTPHandler
if args.cert:
    from pyftpdlib.handlers import TLS_FTPHandler
    base = TLS_FTPHandler


class Handler(base):
    pass


if args.cert:
    Handler.certfile = args.cert
    Handler.keyfile = args.key
    Handler.tls_control_required = False
    Handler.tls_data_required = False


def answer_with_file(command, path):
    """The command's listing is the bytes of the file at path."""
    with open(path, "rb") as f:
        body = f.read()

    def handler(self, arg):
        self.push_dtp_data(body, isproducer=False, cmd=command)
        return arg

    setattr(Handler, "ftp_" + command, handler)


if args.names:
    answer_with_file("NLST", args.names)

if args.listing:
    answer_with_file("LIST", args.listing)

if args.list_reply:
    def ftp_LIST(self, path):
        self.respond(args.list_reply)

    Handler.ftp_LIST = ftp_LIST

if args.nlst_reply:
    def ftp_NLST(self, path):
        self.respond(args.nlst_reply)

    Handler.ftp_NLST = ftp_NLST

if args.refuse_list_a:
    base_pre_process = Handler.pre_process_command

    def pre_process_command(self, line, cmd, arg):
        if cmd == "LIST" and arg.startswith("-"):
            if args.refuse_list_a == 500:
                self.respond("500 Unknown option '%s'." % arg)
                return
            # A path, as pyftpdlib reads any other argument of LIST.
            arg = "./" + arg
        return base_pre_process(self, line, cmd, arg)

    Handler.pre_process_command = pre_process_command

def trim_listing(command, hide_dots, limit):
    """The command lists a folder without its dot names and/or cut to
    limit names (noted for the 226 that ends it)."""
    base = getattr(Handler, "ftp_" + command)

    def handler(self, path):
        listdir = self.fs.listdir

        def listing(p):
            names = listdir(p)
            if hide_dots:
                names = [n for n in names if not n.startswith(".")]
            if limit and len(names) > limit:
                names = sorted(names)[:limit]
                self.cut_to = limit
            return names

        self.fs.listdir = listing
        try:
            return base(self, path)
        finally:
            del self.fs.listdir

    setattr(Handler, "ftp_" + command, handler)


if args.list_hides_dots or args.list_limit:
    trim_listing("LIST", args.list_hides_dots, args.list_limit)
if args.nlst_hides_dots or args.list_limit:
    trim_listing("NLST", args.nlst_hides_dots, args.list_limit)

if args.list_limit:
    base_respond = Handler.respond

    def respond(self, resp, *rest, **named):
        if getattr(self, "cut_to", 0) and resp.startswith("226 "):
            resp = "226-Options: -a -l\r\n226 Output truncated to %d matches" % self.cut_to
            self.cut_to = 0
        return base_respond(self, resp, *rest, **named)

    Handler.respond = respond

if args.opts_utf8_reply:
    base_opts = Handler.ftp_OPTS

    def ftp_OPTS(self, line):
        if line.upper().startswith("UTF8"):
            self.respond(args.opts_utf8_reply)
            return
        return base_opts(self, line)

    Handler.ftp_OPTS = ftp_OPTS

if args.throttle > 0:
    from pyftpdlib.handlers import ThrottledDTPHandler

    class Throttled(ThrottledDTPHandler):
        read_limit = args.throttle
        write_limit = args.throttle

    Handler.dtp_handler = Throttled

if args.ignore_rest:
    def ftp_REST(self, line):
        self.respond("350 Restarting at %s. Ignored." % line)

    Handler.ftp_REST = ftp_REST



class FoldingFS(AbstractedFS):
    """Each part of a path names the entry that matches it in any letter
    case, when one exists: a second name in other letters is the same file."""

    def ftp2fs(self, ftppath):
        path = AbstractedFS.ftp2fs(self, ftppath)
        root = os.path.normpath(self.root)
        if path != root and not path.startswith(root + os.sep):
            return path
        real = root
        for part in path[len(root):].split(os.sep):
            if not part:
                continue
            candidate = os.path.join(real, part)
            if not os.path.lexists(candidate) and os.path.isdir(real):
                for entry in sorted(os.listdir(real)):
                    if entry.upper() == part.upper():
                        candidate = os.path.join(real, entry)
                        break
            real = candidate
        return real


class NfcFS(AbstractedFS):
    """Every name is stored composed, whatever form it came in."""

    def ftp2fs(self, ftppath):
        return AbstractedFS.ftp2fs(self, unicodedata.normalize("NFC", ftppath))


if args.raw_names:
    Handler.unicode_errors = "surrogateescape"

if args.refuse_bare_nlst:
    base_bare_pre = Handler.pre_process_command

    def pre_process_command(self, line, cmd, arg):
        if cmd == "NLST" and not arg:
            self.respond("500 Syntax error: NLST requires an argument.")
            return
        return base_bare_pre(self, line, cmd, arg)

    Handler.pre_process_command = pre_process_command

if args.hold_until_data:
    base_hold_pasv = Handler.ftp_PASV
    base_hold_pre = Handler.pre_process_command

    def ftp_PASV(self, line):
        self.holding = True
        return base_hold_pasv(self, line)

    def pre_process_command(self, line, cmd, arg):
        held = getattr(self, "held", None)
        if held is None:
            held = self.held = []
        if held or (getattr(self, "holding", False) and self.data_channel is None):
            held.append((line, cmd, arg))
            if len(held) == 1:
                self.ioloop.call_later(0.02, self.release_held)
            return
        self.holding = False
        return base_hold_pre(self, line, cmd, arg)

    def release_held(self):
        if self._closed:
            return
        if self.data_channel is None:
            self.ioloop.call_later(0.02, self.release_held)
            return
        self.holding = False
        held, self.held = self.held, []
        for line, cmd, arg in held:
            base_hold_pre(self, line, cmd, arg)

    Handler.ftp_PASV = ftp_PASV
    Handler.pre_process_command = pre_process_command
    Handler.release_held = release_held

if args.syst:
    def ftp_SYST(self, line):
        self.respond(args.syst)

    Handler.ftp_SYST = ftp_SYST

if args.fs == "fold-case":
    Handler.abstracted_fs = FoldingFS
elif args.fs == "nfc":
    Handler.abstracted_fs = NfcFS

authorizer = DummyAuthorizer()
authorizer.add_anonymous(args.root, perm="elradfmwMT" if args.writable else "elr")
Handler.authorizer = authorizer
Handler.banner = "pyftpdlib test server ready."
if args.fs == "fold-case":
    Handler.banner = "Microsoft FTP Service"
if args.greeting:
    Handler.banner = args.greeting

server = FTPServer(("127.0.0.1", 0), Handler)
print("PORT %d" % server.socket.getsockname()[1], flush=True)
server.serve_forever(handle_exit=True)
