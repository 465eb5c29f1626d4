/*
 * Captures the pass memo and the reply epoch once, before any replies are read.
 */
#include "selk/ReplyMemo.h"

namespace SelkCache {

ReplyMemo::ReplyMemo(SELK_HANDLE handle)
    : m_handle(handle),
      m_memo(handle != nullptr && CacheKeepsReplies(handle) ? Core::PassMemo::Current() : nullptr),
      m_epoch(m_memo != nullptr ? CacheReplyEpoch(handle) : 0) {}

}  // namespace SelkCache
