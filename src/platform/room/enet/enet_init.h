#pragma once
// ENet's process-wide start-up, done once for every transport (private to this folder).
namespace room {
bool EnsureEnetInitialized();
}
