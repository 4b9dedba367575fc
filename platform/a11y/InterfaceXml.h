#pragma once
#include <string>
#include <vector>

// The introspection data (org.freedesktop.DBus.Introspectable) of an accessible object with
// these interfaces, and of the cache object.
std::string ObjectIntrospection(const std::vector<const char*>& Interfaces);
std::string CacheIntrospection();
