// Bounds of the local MCP server: what a local process without the access token can make the
// server hold (sockets, memory, time) and what one request may cost.
#pragma once

#include <chrono>
#include <cstddef>

namespace tunsel::cli::mcp::limits {

// A request body is read up to this many bytes; one byte more is refused. Tool arguments are
// a few paths and numbers.
inline constexpr std::size_t kMaxBodyBytes = std::size_t{2} << 20;

// Time for the whole body from the start of its read; a slow sender holds a request no longer.
inline constexpr std::chrono::seconds kBodyTimeout{10};

// Time for the first request head of a connection, from its accept: a local client sends it
// at once, and a socket that trickles a head holds a slot no longer.
inline constexpr std::chrono::seconds kHeaderTimeout{2};

// Time for each later head of a keep-alive connection, from the moment it waits for it, so
// an idle keep-alive connection is closed after this time.
inline constexpr std::chrono::seconds kIdleTimeout{10};

// Bytes of a request head; past them without its end the head is refused as unreadable.
inline constexpr std::size_t kMaxHeadBytes = 8192;

// Connections served at once. At the cap a new connection takes the place of the one that has
// waited longest without a complete head (or is only being drained after its answer); when
// every connection is past its head, the new one is closed as soon as it is accepted. A
// client needs one or two.
inline constexpr std::size_t kMaxConnections = 64;

// Pause before accepting again after a transient accept failure (no descriptors left, a
// connection aborted before it was taken).
inline constexpr std::chrono::milliseconds kAcceptRetryDelay{100};

// After a refused request the rest of its body is read and dropped, at most this many bytes
// and for at most this long, so the client reads the refusal rather than a reset connection.
inline constexpr std::size_t kMaxDrainBytes = std::size_t{4} << 20;
inline constexpr std::chrono::seconds kDrainTimeout{2};

// A token file is a line; anything longer than this is not one and is refused unread.
inline constexpr std::size_t kMaxTokenFileBytes = 4096;

// Rounds of "create, find the name taken, read the winner's file" before giving up; two
// processes need two rounds at most.
inline constexpr int kTokenCreateRounds = 8;

}  // namespace tunsel::cli::mcp::limits
