/*
 * Defines the virtual destructor through which a derived source is destroyed.
 */
#include "TConnectionSource.h"

TConnectionSource::~TConnectionSource() = default;
