<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es" sourcelanguage="en">
<context>
    <name>BoundaryStrings</name>
    <message>
        <source>Text of %1 characters is too long to pass on</source>
        <translation>Un texto de %1 caracteres es demasiado largo para pasarlo</translation>
    </message>
</context>
<context>
    <name>FormatSettings</name>
    <message>
        <source>&apos;%1&apos; is not a valid date and time</source>
        <translation>&apos;%1&apos; no es una fecha y hora válida</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid date: type it as %2</source>
        <translation>&apos;%1&apos; no es una fecha válida: escríbala como %2</translation>
    </message>
    <message>
        <source>yyyy</source>
        <translation>aaaa</translation>
    </message>
    <message>
        <source>mm</source>
        <translation>mm</translation>
    </message>
    <message>
        <source>dd</source>
        <translation>dd</translation>
    </message>
</context>
<context>
    <name>IAppServer</name>
    <message>
        <source>Application server &apos;%1&apos; could not be opened</source>
        <translation>No se pudo abrir el servidor de aplicaciones &apos;%1&apos;</translation>
    </message>
</context>
<context>
    <name>QSQLiteResult</name>
    <message>
        <source>Unable to fetch row</source>
        <translation>No es posible obtener la fila</translation>
    </message>
    <message>
        <source>Parameter count mismatch</source>
        <translation>Número de parámetros incorrecto</translation>
    </message>
</context>
<context>
    <name>RuntimeText</name>
    <message>
        <source>&apos;%1&apos; is not a valid integer value</source>
        <translation>&apos;%1&apos; no es un número entero válido</translation>
    </message>
</context>
<context>
    <name>SClientDataSet</name>
    <message>
        <source>%1: no connection to the application server</source>
        <translation>%1: sin conexión con el servidor de aplicaciones</translation>
    </message>
    <message>
        <source>%1: no provider name</source>
        <translation>%1: sin nombre de proveedor</translation>
    </message>
</context>
<context>
    <name>SqlErrors</name>
    <message>
        <source>A record with the same key already exists.</source>
        <translation>Ya existe un registro con la misma llave.</translation>
    </message>
</context>
<context>
    <name>TApplication</name>
    <message>
        <source>Unknown error</source>
        <translation>Error desconocido</translation>
    </message>
</context>
<context>
    <name>TBrovanDBgrid</name>
    <message>
        <source>Totals</source>
        <translation>Totales</translation>
    </message>
</context>
<context>
    <name>TDataSet</name>
    <message>
        <source>Parameter &apos;%1&apos; not found</source>
        <translation>No se encontró el parámetro &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Cannot add field &apos;%1&apos; to an open dataset</source>
        <translation>No se puede agregar el campo &apos;%1&apos; a un conjunto de datos abierto</translation>
    </message>
    <message>
        <source>Field &apos;%1&apos; not found</source>
        <translation>No se encontró el campo &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Cannot perform this operation on a closed dataset</source>
        <translation>No se puede hacer esta operación con el conjunto de datos cerrado</translation>
    </message>
    <message>
        <source>Locate needs one value for each of the fields %1</source>
        <translation>La búsqueda necesita un valor para cada uno de los campos %1</translation>
    </message>
    <message>
        <source>Cannot modify a read-only dataset</source>
        <translation>No se puede modificar un conjunto de datos de solo lectura</translation>
    </message>
    <message>
        <source>Field &apos;%1&apos; must have a value</source>
        <translation>El campo &apos;%1&apos; debe tener un valor</translation>
    </message>
    <message>
        <source>Cannot perform this operation on an empty dataset</source>
        <translation>No se puede hacer esta operación sin registros</translation>
    </message>
    <message>
        <source>Field &apos;%1&apos; does not belong to this dataset</source>
        <translation>El campo &apos;%1&apos; no pertenece a este conjunto de datos</translation>
    </message>
    <message>
        <source>Field &apos;%1&apos; cannot be modified</source>
        <translation>El campo &apos;%1&apos; no se puede modificar</translation>
    </message>
    <message>
        <source>Dataset not in edit or insert mode</source>
        <translation>El registro no se está modificando ni insertando</translation>
    </message>
    <message>
        <source>%1 is not a valid value for parameter &apos;%2&apos;. The allowed range is -32768 to 32767</source>
        <translation>%1 no es un valor válido para el parámetro &apos;%2&apos;. El rango permitido es de -32768 a 32767</translation>
    </message>
    <message>
        <source>No record is being edited</source>
        <translation>No se está editando ningún registro</translation>
    </message>
</context>
<context>
    <name>TDeltaWriter</name>
    <message>
        <source>Record changed by another user</source>
        <translation>Otro usuario cambió el registro</translation>
    </message>
</context>
<context>
    <name>TField</name>
    <message>
        <source>&apos;%1&apos; is not a valid %2 value for field &apos;%3&apos;</source>
        <translation>&apos;%1&apos; no es un valor %2 válido para el campo &apos;%3&apos;</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid integer value</source>
        <translation>&apos;%1&apos; no es un número entero válido</translation>
    </message>
    <message>
        <source>%1 is not a valid value for field &apos;%2&apos;. The allowed range is %3 to %4</source>
        <translation>%1 no es un valor válido para el campo &apos;%2&apos;. El rango permitido es de %3 a %4</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid floating point value</source>
        <translation>&apos;%1&apos; no es un número válido</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid date and time</source>
        <translation>&apos;%1&apos; no es una fecha y hora válida</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid boolean value</source>
        <translation>&apos;%1&apos; no es un valor lógico válido</translation>
    </message>
    <message>
        <source>integer</source>
        <translation>entero</translation>
    </message>
</context>
<context>
    <name>TKHistoriaDialog</name>
    <message>
        <source>Created</source>
        <translation>Creado</translation>
    </message>
    <message>
        <source>Deleted</source>
        <translation>Borrado</translation>
    </message>
    <message>
        <source>Changed</source>
        <translation>Modificado</translation>
    </message>
    <message>
        <source>Change history</source>
        <translation>Historia de cambios</translation>
    </message>
    <message>
        <source>When</source>
        <translation>Fecha y hora</translation>
    </message>
    <message>
        <source>User</source>
        <translation>Usuario</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>Cambio</translation>
    </message>
    <message>
        <source>Field</source>
        <translation>Campo</translation>
    </message>
    <message>
        <source>Before</source>
        <translation>Antes</translation>
    </message>
    <message>
        <source>After</source>
        <translation>Después</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Cerrar</translation>
    </message>
    <message>
        <source>No changes recorded</source>
        <translation>Sin cambios registrados</translation>
    </message>
    <message>
        <source>These records keep no change history</source>
        <translation>Estos registros no guardan historia de cambios</translation>
    </message>
    <message>
        <source>There is no record selected</source>
        <translation>No hay un registro seleccionado</translation>
    </message>
</context>
<context>
    <name>TKSDBQbe</name>
    <message>
        <source>Query</source>
        <translation>Consulta</translation>
    </message>
    <message>
        <source>Query by example</source>
        <translation>Consulta por ejemplo</translation>
    </message>
</context>
<context>
    <name>TKSDBQbeDialog</name>
    <message>
        <source>Choose a comparison for &apos;%1&apos; or clear its value</source>
        <translation>Elija una condición para &apos;%1&apos; o borre su valor</translation>
    </message>
</context>
<context>
    <name>TListExport</name>
    <message>
        <source>There are no records to export</source>
        <translation>No hay registros para exportar</translation>
    </message>
    <message>
        <source>The file %1 cannot be written: %2</source>
        <translation>No se puede escribir el archivo %1: %2</translation>
    </message>
    <message>
        <source>The file %1 cannot be written</source>
        <translation>No se puede escribir el archivo %1</translation>
    </message>
</context>
<context>
    <name>TProgresoExportar</name>
    <message>
        <source>Export</source>
        <translation>Exportar</translation>
    </message>
    <message>
        <source>Exporting the records…</source>
        <translation>Exportando los registros…</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
</context>
<context>
    <name>TfrmFormaMaestro</name>
    <message>
        <source>Last changed by:</source>
        <translation>Modificado por:</translation>
    </message>
    <message>
        <source>Record saved</source>
        <translation>Registro guardado</translation>
    </message>
    <message>
        <source>The record has unsaved changes. Do you want to save them?</source>
        <translation>El registro tiene cambios sin guardar. ¿Desea guardarlos?</translation>
    </message>
    <message>
        <source>Unsaved changes</source>
        <translation>Cambios sin guardar</translation>
    </message>
    <message>
        <source>User: %1</source>
        <translation>Usuario: %1</translation>
    </message>
    <message>
        <source>&amp;Filter:</source>
        <translation>&amp;Buscar:</translation>
    </message>
    <message>
        <source>Type to narrow the list (any column)</source>
        <translation>Escriba para acotar la lista (cualquier columna)</translation>
    </message>
    <message>
        <source>Shows the records that hold every word typed, in any column, whatever the case or accents; Escape clears it</source>
        <translation>Muestra los registros que contienen cada palabra escrita, en cualquier columna, sin importar mayúsculas ni tildes; Escape lo borra</translation>
    </message>
    <message>
        <source>%1 of %2 records</source>
        <translation>%1 de %2 registros</translation>
    </message>
    <message>
        <source>Change history of the record</source>
        <translation>Historia de cambios del registro</translation>
    </message>
    <message>
        <source>Export the records shown to a spreadsheet</source>
        <translation>Exportar a una hoja de cálculo los registros mostrados</translation>
    </message>
    <message>
        <source>Export the records</source>
        <translation>Exportar los registros</translation>
    </message>
    <message>
        <source>Excel workbook (*.xlsx);;CSV text (*.csv)</source>
        <translation>Libro de Excel (*.xlsx);;Texto CSV (*.csv)</translation>
    </message>
    <message>
        <source>%1 records exported</source>
        <translation>%1 registros exportados</translation>
    </message>
    <message>
        <source>There are no records to export</source>
        <translation>No hay registros para exportar</translation>
    </message>
    <message>
        <source>Company: %1</source>
        <translation>Empresa: %1</translation>
    </message>
    <message>
        <source>Filter: none</source>
        <translation>Filtro: ninguno</translation>
    </message>
    <message>
        <source>Filter: %1</source>
        <translation>Filtro: %1</translation>
    </message>
    <message>
        <source>%1 records, exported on %2</source>
        <translation>%1 registros, exportados el %2</translation>
    </message>
    <message>
        <source>Whole list</source>
        <translation>Toda la lista</translation>
    </message>
    <message>
        <source>Current record</source>
        <translation>Registro actual</translation>
    </message>
    <message>
        <source>Selected records</source>
        <translation>Seleccionados</translation>
    </message>
    <message>
        <source>What the report prints</source>
        <translation>Qué imprime el informe</translation>
    </message>
    <message>
        <source>Report prints:</source>
        <translation>El informe imprime:</translation>
    </message>
</context>
<context>
    <name>TfrmLoteNmDlict</name>
    <message numerus="yes">
        <source>Nothing was saved: %n record(s) were refused.</source>
        <translation>
            <numerusform>No se guardó nada: se rechazó %n registro.</numerusform>
            <numerusform>No se guardó nada: se rechazaron %n registros.</numerusform>
        </translation>
    </message>
    <message>
        <source>Bulk entry</source>
        <translation>Registro en lote</translation>
    </message>
    <message>
        <source>Bulk entry of a benefit</source>
        <translation>Registro de un beneficio en lote</translation>
    </message>
    <message>
        <source>Record for every employee</source>
        <translation>Registro para cada empleado</translation>
    </message>
    <message>
        <source>&amp;Benefit type</source>
        <translation>&amp;Tipo Beneficio</translation>
    </message>
    <message>
        <source>&amp;State</source>
        <translation>E&amp;stado</translation>
    </message>
    <message>
        <source>&amp;Date</source>
        <translation>&amp;Fecha</translation>
    </message>
    <message>
        <source>&amp;Payment date</source>
        <translation>Fecha de &amp;Pago</translation>
    </message>
    <message>
        <source>E&amp;vent date</source>
        <translation>Fecha &amp;Novedad</translation>
    </message>
    <message>
        <source>Employees</source>
        <translation>Empleados</translation>
    </message>
    <message>
        <source>&amp;Choose in the list of employees...</source>
        <translation>&amp;Elegir en la lista de empleados...</translation>
    </message>
    <message>
        <source>Ctrl or Shift with a click selects several employees</source>
        <translation>Ctrl o Mayús con un clic eligen varios empleados</translation>
    </message>
    <message>
        <source>Or paste a column of employee c&amp;odes, one per line:</source>
        <translation>O pegue una columna de c&amp;ódigos de empleado, uno por línea:</translation>
    </message>
    <message>
        <source>Pre&amp;view</source>
        <translation>&amp;Vista previa</translation>
    </message>
    <message>
        <source>Code</source>
        <translation>Código</translation>
    </message>
    <message>
        <source>Contract</source>
        <translation>Contrato</translation>
    </message>
    <message>
        <source>Internal code</source>
        <translation>Código Interno</translation>
    </message>
    <message>
        <source>Names</source>
        <translation>Nombres</translation>
    </message>
    <message>
        <source>Surnames</source>
        <translation>Apellidos</translation>
    </message>
    <message>
        <source>Cannot be posted</source>
        <translation>No se puede registrar</translation>
    </message>
    <message>
        <source>&amp;Post</source>
        <translation>&amp;Registrar</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not an employee code</source>
        <translation>&quot;%1&quot; no es un código de empleado</translation>
    </message>
    <message numerus="yes">
        <source>%n employee(s) chosen</source>
        <translation>
            <numerusform>%n empleado elegido</numerusform>
            <numerusform>%n empleados elegidos</numerusform>
        </translation>
    </message>
    <message>
        <source>Choose or paste employees, then press Preview.</source>
        <translation>Elija o pegue empleados y pulse Vista previa.</translation>
    </message>
    <message numerus="yes">
        <source>%n employee(s): </source>
        <translation>
            <numerusform>%n empleado: </numerusform>
            <numerusform>%n empleados: </numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n to post, </source>
        <translation>
            <numerusform>%n para registrar, </numerusform>
            <numerusform>%n para registrar, </numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n marked.</source>
        <translation>
            <numerusform>%n marcado.</numerusform>
            <numerusform>%n marcados.</numerusform>
        </translation>
    </message>
    <message>
        <source>The values or employees changed: the preview is made again before posting.</source>
        <translation>Cambiaron los valores o los empleados: la vista previa se rehace antes de registrar.</translation>
    </message>
    <message>
        <source>No employee of the list can be posted.</source>
        <translation>Ningún empleado de la lista se puede registrar.</translation>
    </message>
    <message numerus="yes">
        <source>Post the benefit for %n employee(s)?</source>
        <translation>
            <numerusform>¿Registrar el beneficio para %n empleado?</numerusform>
            <numerusform>¿Registrar el beneficio para %n empleados?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n marked employee(s) are left out.</source>
        <translation>
            <numerusform>%n empleado marcado queda fuera.</numerusform>
            <numerusform>%n empleados marcados quedan fuera.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n record(s) posted.</source>
        <translation>
            <numerusform>%n registro guardado.</numerusform>
            <numerusform>%n registros guardados.</numerusform>
        </translation>
    </message>
    <message>
        <source>Change the state of the records</source>
        <translation>Cambiar el estado de los registros</translation>
    </message>
    <message numerus="yes">
        <source>%n record(s) selected get the state:</source>
        <translation>
            <numerusform>%n registro seleccionado pasa al estado:</numerusform>
            <numerusform>%n registros seleccionados pasan al estado:</numerusform>
        </translation>
    </message>
    <message>
        <source>&amp;New state</source>
        <translation>&amp;Estado nuevo</translation>
    </message>
    <message numerus="yes">
        <source>%n record(s) changed state.</source>
        <translation>
            <numerusform>%n registro cambió de estado.</numerusform>
            <numerusform>%n registros cambiaron de estado.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TfrmNmDlict</name>
    <message>
        <source>One benefit for many employees</source>
        <translation>Un beneficio para muchos empleados</translation>
    </message>
    <message>
        <source>Change the state of the selected records</source>
        <translation>Cambiar el estado de los registros seleccionados</translation>
    </message>
</context>
<context>
    <name>TfrxBMPExport</name>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>No se pudo escribir %1: %2</translation>
    </message>
    <message>
        <source>There are no pages to export</source>
        <translation>No hay páginas para exportar</translation>
    </message>
</context>
<context>
    <name>TfrxDBDataset</name>
    <message>
        <source>Report dataset &apos;%1&apos; has no source dataset</source>
        <translation>El conjunto de datos &apos;%1&apos; del informe no tiene origen</translation>
    </message>
</context>
<context>
    <name>TfrxDataSet</name>
    <message>
        <source>Field &apos;%1&apos; not found in report dataset &apos;%2&apos;</source>
        <translation>No se encontró el campo &apos;%1&apos; en el conjunto de datos &apos;%2&apos; del informe</translation>
    </message>
</context>
<context>
    <name>TfrxEngine</name>
    <message>
        <source>Report dataset &apos;%1&apos; of band %2 was not added to the report</source>
        <translation>El conjunto de datos &apos;%1&apos; de la banda %2 no se agregó al informe</translation>
    </message>
    <message>
        <source>Report dataset &apos;%1&apos; was not added to the report</source>
        <translation>El conjunto de datos &apos;%1&apos; no se agregó al informe</translation>
    </message>
    <message>
        <source>Field &apos;%1&apos; not found in report dataset &apos;%2&apos;</source>
        <translation>No se encontró el campo &apos;%1&apos; en el conjunto de datos &apos;%2&apos; del informe</translation>
    </message>
</context>
<context>
    <name>TfrxPDFExport</name>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>No se pudo escribir %1: %2</translation>
    </message>
    <message>
        <source>There are no pages to export</source>
        <translation>No hay páginas para exportar</translation>
    </message>
    <message>
        <source>Cannot start the PDF %1</source>
        <translation>No se pudo iniciar el PDF %1</translation>
    </message>
</context>
<context>
    <name>TfrxPreviewForm</name>
    <message>
        <source>Preview</source>
        <translation>Vista previa</translation>
    </message>
    <message>
        <source>Print</source>
        <translation>Imprimir</translation>
    </message>
    <message>
        <source>PDF</source>
        <translation>PDF</translation>
    </message>
    <message>
        <source>Bitmap</source>
        <translation>Imagen</translation>
    </message>
    <message>
        <source>Zoom in</source>
        <translation>Acercar</translation>
    </message>
    <message>
        <source>Zoom out</source>
        <translation>Alejar</translation>
    </message>
    <message>
        <source>Page width</source>
        <translation>Ancho de página</translation>
    </message>
    <message>
        <source>Whole page</source>
        <translation>Página completa</translation>
    </message>
    <message>
        <source>First</source>
        <translation>Primera</translation>
    </message>
    <message>
        <source>Prior</source>
        <translation>Anterior</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Siguiente</translation>
    </message>
    <message>
        <source>Last</source>
        <translation>Última</translation>
    </message>
    <message>
        <source>of %1</source>
        <translation>de %1</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Export to PDF</source>
        <translation>Exportar a PDF</translation>
    </message>
    <message>
        <source>PDF files (*.pdf)</source>
        <translation>Archivos PDF (*.pdf)</translation>
    </message>
    <message>
        <source>Exporting to PDF</source>
        <translation>Exportando a PDF</translation>
    </message>
    <message>
        <source>Export to bitmap</source>
        <translation>Exportar a imagen</translation>
    </message>
    <message>
        <source>Bitmap files (*.bmp);;PNG files (*.png)</source>
        <translation>Imágenes BMP (*.bmp);;Imágenes PNG (*.png)</translation>
    </message>
    <message>
        <source>Exporting to bitmap</source>
        <translation>Exportando a imagen</translation>
    </message>
    <message>
        <source>Preview - %1</source>
        <translation>Vista previa - %1</translation>
    </message>
    <message>
        <source>Report</source>
        <translation>Informe</translation>
    </message>
    <message>
        <source>of %1, preparing the rest</source>
        <translation>de %1, preparando el resto</translation>
    </message>
</context>
<context>
    <name>TfrxReport</name>
    <message>
        <source>Report handler &apos;%1&apos; of band %2 is not registered</source>
        <translation>El manejador &apos;%1&apos; de la banda %2 del informe no está registrado</translation>
    </message>
    <message>
        <source>Report dataset &apos;%1&apos; was not added to the report</source>
        <translation>El conjunto de datos &apos;%1&apos; no se agregó al informe</translation>
    </message>
    <message>
        <source>The report %1 has no template loaded</source>
        <translation>El informe %1 no tiene una plantilla cargada</translation>
    </message>
</context>
<context>
    <name>brovan</name>
    <message>
        <source>a password is never given on the command line (it would show in the process list): use --password-file FILE or the environment variable BROVAN_PASSWORD</source>
        <translation>la clave nunca se da en la línea de órdenes (se vería en la lista de procesos): use --password-file ARCHIVO o la variable de entorno BROVAN_PASSWORD</translation>
    </message>
    <message>
        <source>BrovaN host: signs in and opens the module Detalle Liquidación Comisariato y Bonos.
The password comes from --password-file, the environment variable BROVAN_PASSWORD or a prompt on the terminal.</source>
        <translation>Anfitrión BrovaN: inicia la sesión y abre el módulo Detalle Liquidación Comisariato y Bonos.
La clave se toma de --password-file, de la variable de entorno BROVAN_PASSWORD o se pide en la terminal.</translation>
    </message>
    <message>
        <source>Shows this help.</source>
        <translation>Muestra esta ayuda.</translation>
    </message>
    <message>
        <source>Shows the version.</source>
        <translation>Muestra la versión.</translation>
    </message>
    <message>
        <source>Database protocol: SQLITE or POSTGRESQL (default SQLITE).</source>
        <translation>Protocolo de la base de datos: SQLITE o POSTGRESQL (SQLITE si no se indica).</translation>
    </message>
    <message>
        <source>The user who signs in.</source>
        <translation>El usuario que inicia la sesión.</translation>
    </message>
    <message>
        <source>The company code of the session: one the user is granted (default: the user&apos;s own company). Any other is refused at sign-in.</source>
        <translation>El código de la empresa de la sesión: una que el usuario tenga concedida (si no se indica, la empresa propia del usuario). Cualquier otra se rechaza al iniciar la sesión.</translation>
    </message>
    <message>
        <source>Extra parameters handed to the module.</source>
        <translation>Parámetros adicionales para el módulo.</translation>
    </message>
    <message>
        <source>Creates an SQLite database with the whole schema in FILE, then exits.</source>
        <translation>Crea en ARCHIVO una base de datos SQLite con todo el esquema y termina.</translation>
    </message>
    <message>
        <source>With --create-database: adds the demo data. The demo user&apos;s password comes from --password-file, BROVAN_PASSWORD or the prompt, or is generated and printed once.</source>
        <translation>Con --create-database: agrega los datos de demostración. La clave del usuario de demostración se toma de --password-file, de BROVAN_PASSWORD o de la terminal, o se genera y se muestra una vez.</translation>
    </message>
    <message>
        <source>Renders the main window to the PNG FILE once the module is loaded, then exits.</source>
        <translation>Dibuja la ventana principal en el PNG ARCHIVO cuando el módulo está cargado y termina.</translation>
    </message>
    <message>
        <source>unexpected argument %1</source>
        <translation>argumento inesperado %1</translation>
    </message>
    <message>
        <source>unknown protocol %1: use SQLITE or POSTGRESQL</source>
        <translation>protocolo desconocido %1: use SQLITE o POSTGRESQL</translation>
    </message>
    <message>
        <source>--company needs a company code from 0 to 32767, not %1</source>
        <translation>--company necesita un código de empresa de 0 a 32767, no %1</translation>
    </message>
    <message>
        <source>--demo goes with --create-database FILE</source>
        <translation>--demo va con --create-database ARCHIVO</translation>
    </message>
    <message>
        <source>--user is needed to sign in</source>
        <translation>se necesita --user para iniciar la sesión</translation>
    </message>
    <message>
        <source>FILE</source>
        <translation>ARCHIVO</translation>
    </message>
    <message>
        <source>there is no module %1</source>
        <translation>no existe el módulo %1</translation>
    </message>
    <message>
        <source>%1 could not be loaded: %2</source>
        <translation>no se pudo cargar %1: %2</translation>
    </message>
    <message>
        <source>%1 is not a BrovaN module</source>
        <translation>%1 no es un módulo de BrovaN</translation>
    </message>
    <message>
        <source>brovan: %1 already exists; it was left as it is</source>
        <translation>brovan: %1 ya existe; se dejó como estaba</translation>
    </message>
    <message>
        <source>Password for the demo user: </source>
        <translation>Clave para el usuario de demostración: </translation>
    </message>
    <message>
        <source>Created %1%2</source>
        <translation>Creada %1%2</translation>
    </message>
    <message>
        <source> with the demo data</source>
        <translation> con los datos de demostración</translation>
    </message>
    <message>
        <source>brovan: no database at %1; create one with --create-database FILE --demo</source>
        <translation>brovan: no hay una base de datos en %1; cree una con --create-database ARCHIVO --demo</translation>
    </message>
    <message>
        <source>Password for %1: </source>
        <translation>Clave para %1: </translation>
    </message>
    <message>
        <source>brovan: no password: give --password-file FILE, set %1 or run on a terminal</source>
        <translation>brovan: sin clave: use --password-file ARCHIVO, la variable %1 o una terminal</translation>
    </message>
    <message>
        <source>brovan: sign-in refused for %1: %2</source>
        <translation>brovan: inicio de sesión rechazado para %1: %2</translation>
    </message>
    <message>
        <source>brovan: cannot load the module: </source>
        <translation>brovan: no se pudo cargar el módulo: </translation>
    </message>
    <message>
        <source>brovan: the module could not open: </source>
        <translation>brovan: el módulo no se pudo abrir: </translation>
    </message>
    <message>
        <source>brovan: the module returned no window</source>
        <translation>brovan: el módulo no devolvió una ventana</translation>
    </message>
    <message>
        <source>brovan: cannot write %1</source>
        <translation>brovan: no se pudo escribir %1</translation>
    </message>
    <message>
        <source>brovan: %1 is a folder, not a database file</source>
        <translation>brovan: %1 es una carpeta, no un archivo de base de datos</translation>
    </message>
    <message>
        <source>brovan: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); --screenshot FILE renders the window off screen</source>
        <translation>brovan: no hay pantalla (ni DISPLAY ni WAYLAND_DISPLAY están definidas); --screenshot ARCHIVO dibuja la ventana fuera de pantalla</translation>
    </message>
    <message>
        <source>With --server brovan://HOST:PORT: the CA certificate (PEM) that the server&apos;s certificate must chain to (default: ca of the server&apos;s group in brovan/servers.conf).</source>
        <translation>Con --server brovan://HOST:PORT: el certificado de la autoridad (CA, PEM) del que debe depender el certificado del servidor (si no se indica: ca del grupo del servidor en brovan/servers.conf).</translation>
    </message>
    <message>
        <source>%1 is at schema version %2 already: nothing to do</source>
        <translation>%1 ya tiene la versión %2 del esquema: no hay nada que hacer</translation>
    </message>
    <message>
        <source>applied step %1</source>
        <translation>paso aplicado %1</translation>
    </message>
    <message>
        <source>Upgraded %1 from schema version %2 to %3</source>
        <translation>%1 pasó de la versión %2 del esquema a la %3</translation>
    </message>
    <message>
        <source>Backed up %1 to %2</source>
        <translation>Copia de %1 guardada en %2</translation>
    </message>
    <message>
        <source>The module to load (default: RArEzadu.vqmx next to this program, or the installed one).</source>
        <translation>El módulo que se carga (si no se indica, RArEzadu.vqmx junto a este programa, o el instalado).</translation>
    </message>
    <message>
        <source>Brings the SQLite database FILE to this program&apos;s schema version (its steps in order, in one transaction), then exits.</source>
        <translation>Lleva la base de datos SQLite ARCHIVO a la versión del esquema de este programa (sus pasos en orden, en una sola transacción) y termina.</translation>
    </message>
    <message>
        <source>--backup FILE DEST: copies the SQLite database FILE, even while it is in use, into the new file DEST, then exits.</source>
        <translation>--backup ARCHIVO DESTINO: copia la base de datos SQLite ARCHIVO, aunque esté en uso, en el archivo nuevo DESTINO y termina.</translation>
    </message>
    <message>
        <source>--backup FILE needs the new file to copy it to: --backup FILE DEST</source>
        <translation>--backup ARCHIVO necesita el archivo nuevo donde copiarla: --backup ARCHIVO DESTINO</translation>
    </message>
    <message>
        <source>--create-database, --upgrade-database and --backup go one at a time</source>
        <translation>--create-database, --upgrade-database y --backup van de uno en uno</translation>
    </message>
    <message>
        <source>SQLite: the database file (default: the demo database %1). POSTGRESQL: a libpq connection string (host, port, dbname; never a password). Every wait on the server is bounded by its statement_timeout, 15 s unless options=&apos;-c statement_timeout=30s&apos; says otherwise. brovan://HOST:PORT: a remote application server (brovan-server), whose database is its own; the protocol is then not used.</source>
        <translation>SQLite: el archivo de la base de datos (si no se indica, la base de demostración %1). POSTGRESQL: una cadena de conexión de libpq (host, port, dbname; nunca una clave). Toda espera al servidor está acotada por su statement_timeout, 15 s salvo que options=&apos;-c statement_timeout=30s&apos; diga otra cosa. brovan://HOST:PORT: un servidor de aplicaciones remoto (brovan-server), que tiene su propia base de datos; el protocolo no se usa entonces.</translation>
    </message>
    <message>
        <source>Reads the password from the first line of FILE (at most 4096 bytes), a file that only you may read (chmod 600).</source>
        <translation>Lee la clave de la primera línea de ARCHIVO (a lo sumo 4096 bytes), un archivo que solo usted puede leer (chmod 600).</translation>
    </message>
    <message>
        <source>--server holds a password: %1</source>
        <translation>--server lleva una clave: %1</translation>
    </message>
    <message>
        <source>cannot read the password file %1: %2</source>
        <translation>no se pudo leer el archivo de clave %1: %2</translation>
    </message>
    <message>
        <source>the password file %1 can be read or changed by other users (mode %2); make it yours alone with: chmod 600 %1</source>
        <translation>otros usuarios pueden leer o cambiar el archivo de clave %1 (modo %2); hágalo solo suyo con: chmod 600 %1</translation>
    </message>
    <message>
        <source>the password file %1 belongs to another user</source>
        <translation>el archivo de clave %1 pertenece a otro usuario</translation>
    </message>
    <message>
        <source>the password file %1 is a folder</source>
        <translation>el archivo de clave %1 es una carpeta</translation>
    </message>
    <message>
        <source>the first line of the password file %1 is longer than %2 bytes</source>
        <translation>la primera línea del archivo de clave %1 tiene más de %2 bytes</translation>
    </message>
    <message>
        <source>the password from %1 holds a NUL or another control character, which passwords may not hold</source>
        <translation>la clave de %1 tiene un NUL u otro carácter de control, que las claves no pueden tener</translation>
    </message>
    <message>
        <source>the terminal</source>
        <translation>la terminal</translation>
    </message>
</context>
</TS>
