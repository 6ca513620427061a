// The notices interface.
