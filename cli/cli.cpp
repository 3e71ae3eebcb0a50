// Batch command core (filled by the cli module).
