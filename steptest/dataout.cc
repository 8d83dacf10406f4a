#include "dataout.h"

#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include "hardware.h"
#include "ports.h"

static uint16_t rawaddr = dataport;
static int ppdevfd = -1;  // >= 0: the data register through this ppdev file

void dataoutraw(uint16_t addr) {
  rawaddr = addr;
  ppdevfd = -1;
}

void dataoutppdev(int fd) {
  ppdevfd = fd;
}

void dataout(unsigned char value) {
  if (ppdevfd >= 0) {
    ioctl(ppdevfd, PPWDATA, &value);
  } else {
    portout(rawaddr, value);
  }
}
