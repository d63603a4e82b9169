"""The peak resident memory of a Python peer's work, above what was resident when the work
began, as bench/PeakMemory.h measures the engine's (Linux: VmHWM after a reset of the
high-water mark, less VmRSS at the reset).

    peak = PeakMemory()
    ...the work...
    peak.kilobytes()
"""


def status_kb(field):
    with open('/proc/self/status') as status:
        for line in status:
            if line.startswith(field):
                return int(line.split()[1])
    return 0


class PeakMemory:
    def __init__(self):
        try:
            with open('/proc/self/clear_refs', 'w') as clear:
                clear.write('5')
        except OSError:
            pass
        self.base = status_kb('VmRSS:')

    def kilobytes(self):
        return status_kb('VmHWM:') - self.base
