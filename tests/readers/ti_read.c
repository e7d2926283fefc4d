// Reads a TI-83 or TI-83 Plus file with the TI file library and prints what it found, one field a
// line, for the image tests to compare. Exit status: the library's error code, 0 when it read.
#include <tifiles.h>

#include <stdio.h>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    tifiles_library_init();
    CalcModel model = tifiles_file_get_model(argv[1]);
    FileContent *content = tifiles_content_create_regular(model);
    int status = tifiles_file_read_regular(argv[1], content);
    if (status == 0) {
        printf("model %s\n", tifiles_model_to_string(content->model));
        printf("comment %s\n", content->comment);
        printf("entries %u\n", content->num_entries);
        printf("checksum %04X stored %04X\n", content->checksum, content->stored_checksum);
        for (unsigned i = 0; i < content->num_entries; i++) {
            const VarEntry *e = content->entries[i];
            printf("name %s\ntype %02X\nsize %u\ndata", e->name, e->type, (unsigned)e->size);
            for (uint32_t j = 0; j < e->size; j++)
                printf(" %02X", e->data[j]);
            printf("\n");
        }
    }
    tifiles_content_delete_regular(content);
    tifiles_library_exit();
    return status;
}
