/*
 * Defines the delegate's defaulted virtual destructor out of line.
 */
#include "engine/ZQXDelegate.h"

ZQXDelegate::~ZQXDelegate() = default;
