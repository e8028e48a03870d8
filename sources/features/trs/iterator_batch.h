#pragma once

#include <QVarLengthArray>

#include <cstddef>

namespace trs {

class iterator;
class store;

// A batch of steps on a few iterators, for a reader that takes many short
// steps in one go (a word read from a clock and its data lines). While it
// lives, nothing empties, replaces or rewrites the iterators' stores (their
// iteration locks are held shared), and each iterator reads its store as it
// was when the batch began: its steps take no lock but to look up a chunk
// first met in the batch. Appends go on meanwhile; the next batch sees them.
//
// Each store is locked once, however many of the iterators read it, and the
// stores in the order of their addresses: two batches over the same stores
// never wait on each other through a writer waiting between them. The
// iterators belong to the calling thread and stay in the batch until it
// ends; a batch is not nested in another on the same iterator, and an
// iterator in a batch is not copied (the copy would read without a lock).
class iterator_batch
{
public:
    iterator_batch(iterator* const* iterators, std::size_t count);
    ~iterator_batch();
    iterator_batch(const iterator_batch&) = delete;
    iterator_batch& operator=(const iterator_batch&) = delete;

private:
    void end();

    QVarLengthArray<iterator*, 8> iterators_;
    QVarLengthArray<const store*, 8> stores_;
    int locked_ = 0;
};

} // namespace trs
