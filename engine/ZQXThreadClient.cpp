/*
 * Defines the client's defaulted virtual destructor out of line.
 */
#include "engine/ZQXThreadClient.h"

ZQXThreadClient::~ZQXThreadClient() = default;
