// What the direct session's implementation files share. Private to the DirectSession*.cpp files.
#pragma once

#include <QString>
#include <string>

namespace zokdorv::net::session_private {

inline std::string Std(const QString& text) { return text.toStdString(); }
inline QString Q(const std::string& text) { return QString::fromStdString(text); }

// Marks the session busy while a connection or a batch is handled.
struct BusyScope {
  int& depth;
  explicit BusyScope(int& d) : depth(d) { ++depth; }
  ~BusyScope() { --depth; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
};

}  // namespace zokdorv::net::session_private
