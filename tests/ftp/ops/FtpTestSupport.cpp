// The FTP test peers are shared with tests/ftp/core.
#include "../core/FtpTestSupport.cpp"
