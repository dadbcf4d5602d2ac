#pragma once
// The mutual logon of the control connection (MUTUAL-CRAM-MD5): both sides prove knowledge of
// the password with HMAC-MD5 over the two challenges; the password itself never travels, and
// the console refuses a server that cannot prove it. The proof helpers serve both sides.

#include <cstdint>
#include <string>
#include <string_view>

#include "drivers/control_channel.h"

namespace quillon {

inline constexpr char kLogonMechanism[] = "MUTUAL-CRAM-MD5";

// Failure texts of the exchanges on the control connection.
inline constexpr char kDataSendingError[] = "Data sending error";
inline constexpr char kWaitingForDataFailed[] = "Waiting for data failed";
inline constexpr char kPacketIdsMismatch[] = "Packet IDs mismatch";
inline constexpr char kInvalidDataFormat[] = "Invalid data format";
inline constexpr char kAuthenticationFailed[] = "Authentication failed";
inline constexpr char kServerFaked[] = "Authentication failed. Server FAKED!";

// The console's challenge "<seconds.thread>": whole seconds since 1970-01-01 UTC and the
// absolute value of a thread id.
std::string LogonChallenge(int64_t seconds, int64_t thread_id);
// Lower-case hexadecimal HMAC-MD5, keyed with the password, over client challenge + server
// challenge + "CLIENT HELLO".
std::string ClientLogonProof(std::string_view password, std::string_view client_challenge,
                             std::string_view server_challenge);
// The same over server challenge + client challenge + "SERVER HELLO".
std::string ServerLogonProof(std::string_view password, std::string_view client_challenge,
                             std::string_view server_challenge);

// Runs the console's side of the logon on the channel. False with the failure text; the caller
// stops the connection. The password and the proofs never appear in the text.
bool RunMutualLogon(TControlChannel& channel, std::string_view user, std::string_view password,
                    const std::string& client_challenge, std::string& error);

}  // namespace quillon
