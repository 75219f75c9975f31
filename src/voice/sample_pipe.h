#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

// Hands samples to a consumer on a thread of its own, so that decoding and
// what is done with the samples take a core each. Samples are passed on in
// blocks of kBlockSamples, at most kBlocksAhead blocks ahead of the
// consumer, and silence (samples nullptr) by its length alone; finish()
// waits until the consumer has had them all. When the
// system gives no thread, the consumer runs on the caller's. What the
// consumer throws ends its work and is thrown again by finish(), on the
// caller's thread; the samples pushed after it are dropped.
class SamplePipe
{
public:
    using Consumer = std::function<void(const std::int16_t *samples, std::size_t count)>;

    explicit SamplePipe(Consumer consumer) : m_consumer(std::move(consumer))
    {
        try {
            m_thread = std::thread([this] { consume(); });
        } catch (const std::system_error &) {
            // No thread to be had (the process or address space limit):
            // one thread does both.
        }
    }
    // Stops the consumer without waiting for the samples still ahead of it
    // (a run given up, memory gone); what it threw is dropped.
    ~SamplePipe()
    {
        if (!m_thread.joinable())
            return;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_done = m_abandoned = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    SamplePipe(const SamplePipe &) = delete;
    SamplePipe &operator=(const SamplePipe &) = delete;

    void push(const std::int16_t *samples, std::size_t count)
    {
        if (!samples) {
            send();
            send(count);
            return;
        }
        m_filling.insert(m_filling.end(), samples, samples + count);
        if (m_filling.size() >= kBlockSamples)
            send();
    }

    void finish()
    {
        send();
        if (!m_thread.joinable())
            return;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_changed.notify_all();
        m_thread.join();
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

private:
    // Two seconds of audio at 8 kHz: few hand-overs, little memory ahead.
    static constexpr std::size_t kBlockSamples = 16000;
    static constexpr std::size_t kBlocksAhead = 32;
    // Buffers kept for reuse: enough for the hand-overs in flight.
    static constexpr std::size_t kSpareBlocks = 2;

    // Samples, or silence of a length.
    struct Block
    {
        std::vector<std::int16_t> samples;
        std::size_t silence = 0;
    };

    // Sends the samples filled so far, or with a length the silence.
    void send(std::size_t silence = 0)
    {
        if (m_filling.empty() && silence == 0)
            return;
        if (!m_thread.joinable()) {
            if (silence > 0)
                m_consumer(nullptr, silence);
            else
                m_consumer(m_filling.data(), m_filling.size());
            m_filling.clear();
            return;
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_blocks.size() < kBlocksAhead || m_failure; });
        if (!m_failure && silence > 0)
            m_blocks.push_back({{}, silence});
        else if (!m_failure)
            m_blocks.push_back({std::move(m_filling), 0});
        // The next block fills a buffer the consumer is done with: a new
        // one each time made malloc gather its free lists again and again.
        if (m_filling.capacity() == 0 && !m_spare.empty()) {
            m_filling = std::move(m_spare.back());
            m_spare.pop_back();
        }
        lock.unlock();
        m_changed.notify_all();
        m_filling.clear();
        m_filling.reserve(kBlockSamples * 2);
    }

    void consume()
    {
        for (;;) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_blocks.empty() || m_done; });
            if (m_blocks.empty() || m_abandoned)
                return;
            Block block = std::move(m_blocks.front());
            m_blocks.pop_front();
            lock.unlock();
            m_changed.notify_all();
            try {
                if (block.silence > 0)
                    m_consumer(nullptr, block.silence);
                else
                    m_consumer(block.samples.data(), block.samples.size());
                if (block.samples.capacity() > 0) {
                    lock.lock();
                    if (m_spare.size() < kSpareBlocks)
                        m_spare.push_back(std::move(block.samples));
                    lock.unlock();
                }
            } catch (...) {
                // Carried to the caller's thread, which decides what it means.
                lock.lock();
                m_failure = std::current_exception();
                m_blocks.clear();
                lock.unlock();
                m_changed.notify_all();
                return;
            }
        }
    }

    Consumer m_consumer;
    std::vector<std::int16_t> m_filling;
    std::deque<Block> m_blocks;
    std::vector<std::vector<std::int16_t>> m_spare; // emptied by the consumer
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_done = false;
    bool m_abandoned = false;
    std::exception_ptr m_failure; // what the consumer threw
    std::thread m_thread;
};
