// A header of the download subsystem.
