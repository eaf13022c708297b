/* Section layout of PlovikUpdate.exe (GNU ld, i386 PE).

   The linker's default layout gives every kind of data its own section,
   each padded to the 512-byte file alignment, and needs a second header
   block for the section table. This one keeps three sections, so the
   headers fit in one 512-byte block:

     .text   read-only, executable: code, read-only data, constructor lists
     .data   read-write: TLS template, data, CRT init lists, imports, bss
     .rsrc   read-write, as the linker marks windres' data: the resources
             (the payloads, icon and version), which nothing writes to

   The statements inside each section are those of binutils' default
   script (ld --verbose), so the start-up (updater/startup.cc) and the C
   runtime find their lists where they expect them. An input section that
   no statement places fails the link (--orphan-handling=error). Unwind tables are left out: the program is built without
   exceptions and never unwinds. Only crtbegin.o's and crtend.o's stay
   (their own entries and the terminator), so the frame list crtbegin.o
   registers when a shared libgcc happens to be loaded is still valid.
   Base relocations are not asked for (--disable-reloc-section); the
   .reloc statement places them should a link want them. */

OUTPUT_FORMAT(pei-i386)

SECTIONS
{
  . = SIZEOF_HEADERS;
  . = ALIGN(__section_alignment__);
  .text __image_base__ + (__section_alignment__ < 0x1000 ? . : __section_alignment__) :
  {
    KEEP (*(SORT_NONE(.init)))
    *(.text)
    *(SORT(.text$*))
    *(.text.*)
    *(.gnu.linkonce.t.*)
    /* Always defined here, never PROVIDEd: libgcc's ctors.o leaves them
       common, expecting these definitions to win. */
    ___CTOR_LIST__ = .;
    __CTOR_LIST__ = .;
    LONG (-1);
    KEEP (*(.ctors));
    KEEP (*(.ctor));
    KEEP (*(SORT_BY_NAME(.ctors.*)));
    LONG (0);
    ___DTOR_LIST__ = .;
    __DTOR_LIST__ = .;
    LONG (-1);
    KEEP (*(.dtors));
    KEEP (*(.dtor));
    KEEP (*(SORT_BY_NAME(.dtors.*)));
    LONG (0);
    ___DTOR_END__ = .;
    KEEP (*(SORT_NONE(.fini)))
    *(.gcc_exc)
    PROVIDE (etext = .);
    PROVIDE (_etext = .);
    KEEP (*(.gcc_except_table))

    *(.rdata)
    *(SORT(.rdata$*))
    KEEP (*crtbegin.o(.eh_frame))
    KEEP (*crtend.o(.eh_frame))
    . = ALIGN(4);
    __rt_psrelocs_start = .;
    KEEP (*(.rdata_runtime_pseudo_reloc))
    __rt_psrelocs_end = .;
  }
  __rt_psrelocs_size = __rt_psrelocs_end - __rt_psrelocs_start;
  ___RUNTIME_PSEUDO_RELOC_LIST_END__ = __rt_psrelocs_end;
  __RUNTIME_PSEUDO_RELOC_LIST_END__ = __rt_psrelocs_end;
  ___RUNTIME_PSEUDO_RELOC_LIST__ = __rt_psrelocs_start;
  __RUNTIME_PSEUDO_RELOC_LIST__ = __rt_psrelocs_start;

  .data BLOCK(__section_alignment__) :
  {
    /* The TLS template opens the section, as TLS section-relative
       offsets require. */
    ___tls_start__ = .;
    KEEP (*(.tls$AAA))
    KEEP (*(.tls))
    KEEP (*(.tls$))
    KEEP (*(SORT(.tls$*)))
    KEEP (*(.tls$ZZZ))
    ___tls_end__ = .;

    __data_start__ = .;
    *(.data)
    *(.data2)
    *(SORT(.data$*))
    KEEP (*(.jcr))
    __data_end__ = .;
    *(.data_cygwin_nocopy)

    KEEP (*(SORT(.CRT$XD*)))  /* TLS initialization */
    ___crt_xc_start__ = .;
    KEEP (*(SORT(.CRT$XC*)))  /* C initialization */
    ___crt_xc_end__ = .;
    ___crt_xi_start__ = .;
    KEEP (*(SORT(.CRT$XI*)))  /* C++ initialization */
    ___crt_xi_end__ = .;
    ___crt_xl_start__ = .;
    KEEP (*(SORT(.CRT$XL*)))  /* TLS callbacks; the end is tlssup.o's */
    ___crt_xp_start__ = .;
    KEEP (*(SORT(.CRT$XP*)))  /* pre-termination */
    ___crt_xp_end__ = .;
    ___crt_xt_start__ = .;
    KEEP (*(SORT(.CRT$XT*)))  /* termination */
    ___crt_xt_end__ = .;

    /* The imports. Outside a section of their own the linker finds the
       import directory (.idata$2 up to .idata$4) and the address table
       (.idata$5 up to .idata$6) through these symbols, as relative
       addresses. */
    . = ALIGN(4);
    ".idata$2" = ABSOLUTE(.) - __image_base__;
    KEEP (SORT(*)(.idata$2))
    KEEP (SORT(*)(.idata$3))
    LONG (0); LONG (0); LONG (0); LONG (0); LONG (0);
    ".idata$4" = ABSOLUTE(.) - __image_base__;
    KEEP (SORT(*)(.idata$4))
    __IAT_start__ = .;
    ".idata$5" = ABSOLUTE(.) - __image_base__;
    KEEP (SORT(*)(.idata$5))
    __IAT_end__ = .;
    ".idata$6" = ABSOLUTE(.) - __image_base__;
    KEEP (SORT(*)(.idata$6))
    KEEP (SORT(*)(.idata$7))

    __bss_start__ = .;
    *(.bss)
    *(COMMON)
    __bss_end__ = .;
    PROVIDE (end = .);
    PROVIDE (_end = .);
    __end__ = .;
  }

  /* startup.cc leaves out the runtime's pseudo-relocation pass, its TLS
     support and its destructor list: a link that would need one fails. */
  ASSERT (__rt_psrelocs_end == __rt_psrelocs_start,
          "imported data needs the C runtime's pseudo-relocation pass")
  ASSERT (___tls_end__ == ___tls_start__, "thread-local data needs the C runtime's TLS support")
  ASSERT (___DTOR_END__ - ___DTOR_LIST__ == 8, "destructor functions need the C runtime's start-up")

  .rsrc BLOCK(__section_alignment__) : SUBALIGN(4)
  {
    KEEP (*(.rsrc))
    KEEP (*(.rsrc$*))
  }

  .reloc BLOCK(__section_alignment__) :
  {
    *(.reloc)
  }

  /DISCARD/ :
  {
    *(.eh_frame*)
    *(.rdata$zzz)  /* compiler identification strings */
    *(.debug$S)
    *(.debug$T)
    *(.debug$F)
    *(.drectve)
    *(.note.GNU-stack)
    *(.gnu.lto_*)
  }
}
