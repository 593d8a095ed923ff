#!/usr/bin/python3
"""The FTP service of a recorder, for tests: Debian's pyftpdlib on 127.0.0.1.

The served folder stands for the device's disks: a device path "B:\\RZ_0012\\R01_0003"
is the file "B:/RZ_0012/R01_0003" below it ("\\" reads as a folder separator). The
listing is pyftpdlib's own "ls -l" form, whose size stands in columns 34 to 41 and the
name from column 56 as on the recorder (owner and group are printed as "ftp").

  --port N          port on 127.0.0.1
  --root DIR        the served folder
  --user U --password P
  --refuse-logins N the first N logins are refused
  --no-delete DIR   a device folder ("B:\\RZ_0003") where deleting is refused (repeatable)
"""

import argparse
import os

from pyftpdlib.authorizers import AuthenticationFailed, DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


class RecorderFS(AbstractedFS):
    def ftpnorm(self, ftppath):
        return super().ftpnorm(ftppath.replace("\\", "/"))

    def get_user_by_uid(self, uid):
        return "ftp"

    def get_group_by_gid(self, gid):
        return "ftp"


class CountingAuthorizer(DummyAuthorizer):
    def __init__(self, refuse):
        super().__init__()
        self.refuse = refuse

    def validate_authentication(self, username, password, handler):
        if self.refuse > 0:
            self.refuse -= 1
            raise AuthenticationFailed("login refused")
        super().validate_authentication(username, password, handler)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--port", type=int, required=True)
    p.add_argument("--root", required=True)
    p.add_argument("--user", required=True)
    p.add_argument("--password", required=True)
    p.add_argument("--refuse-logins", type=int, default=0)
    p.add_argument("--no-delete", action="append", default=[])
    a = p.parse_args()

    auth = CountingAuthorizer(a.refuse_logins)
    root = os.path.realpath(a.root)
    auth.add_user(a.user, a.password, root, perm="elradfmwMT")
    for folder in a.no_delete:
        path = os.path.join(root, folder.replace("\\", "/"))
        os.makedirs(path, exist_ok=True)
        auth.override_perm(a.user, path, "elrafmwMT", recursive=True)

    handler = FTPHandler
    handler.authorizer = auth
    handler.abstracted_fs = RecorderFS
    handler.auth_failed_timeout = 0  # answer a refused login at once
    handler.encoding = "cp1250"
    handler.use_gmt_times = True
    server = FTPServer(("127.0.0.1", a.port), handler)
    server.serve_forever()


if __name__ == "__main__":
    main()
