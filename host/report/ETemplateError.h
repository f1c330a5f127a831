#pragma once

#include "Exceptions.h"

// A report template that cannot be read: malformed XML, an unknown element or a value out of
// range. The message names the line and column where the reader stopped.
class BROVANHOST_EXPORT ETemplateError : public Exception {
public:
    using Exception::Exception;
};
