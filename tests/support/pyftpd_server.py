#!/usr/bin/python3
# A pyftpdlib server for the FTP tests: anonymous, read-only, on a free
# loopback port that it prints as "PORT <n>" once it listens.
#   --root DIR         the anonymous root
#   --cert F --key F   offer explicit TLS (AUTH TLS)
#   --names F          NLST answers with the lines of file F (names a real
#                      file system cannot hold)
#   --throttle N       data channels move at most N bytes a second
#   --writable         anonymous may change the tree
#   --ignore-rest      REST is answered 350 and then ignored
import argparse
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, DTPHandler
from pyftpdlib.servers import FTPServer

parser = argparse.ArgumentParser()
parser.add_argument("--root", required=True)
parser.add_argument("--cert")
parser.add_argument("--key")
parser.add_argument("--names")
parser.add_argument("--throttle", type=int, default=0)
parser.add_argument("--writable", action="store_true")
parser.add_argument("--ignore-rest", action="store_true")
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

if args.names:
    with open(args.names, "rb") as f:
        listing = f.read()

    def ftp_NLST(self, path):
        self.push_dtp_data(listing, isproducer=False, cmd="NLST")
        return path

    Handler.ftp_NLST = ftp_NLST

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

authorizer = DummyAuthorizer()
authorizer.add_anonymous(args.root, perm="elradfmwMT" if args.writable else "elr")
Handler.authorizer = authorizer
Handler.banner = "pyftpdlib test server ready."

server = FTPServer(("127.0.0.1", 0), Handler)
print("PORT %d" % server.socket.getsockname()[1], flush=True)
server.serve_forever(handle_exit=True)
