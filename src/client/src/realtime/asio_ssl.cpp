// The compiled part of Asio's TLS streams, which only the realtime session uses (see
// src/utils/src/asio_beast.cpp for the rest of Asio).
#include <boost/asio/ssl/impl/src.hpp>
